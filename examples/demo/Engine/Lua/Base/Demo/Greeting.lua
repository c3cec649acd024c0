-- A greeting the demo's release step shows. The demo serves a hot-fixed copy
-- of this one file for its newest release, which replaces it on the device.
return "hello from the scripts' own folders"
