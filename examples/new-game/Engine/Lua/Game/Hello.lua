-- A screen from a template: Content/Assets/Media/UI/Hello.prefab, loaded by
-- its path under Assets/Media. On a desktop it is read from Content/ at
-- once; on a device from the bundle that `corvid bundle` made of it.
local M = {}

function M.Show()
  local screen = ResourceManager.LoadObject("UI/Hello.prefab")
  local label = screen.transform:Find("Panel/Label"):GetComponent("Text")
  label.text = "Hello from a template, " .. Application.platform
  return screen
end

return M
