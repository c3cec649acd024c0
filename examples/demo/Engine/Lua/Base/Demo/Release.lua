-- Which release these scripts belong to and where the game server is. The
-- demo (scripts/demo.sh) writes this file into each release it builds; this
-- copy is the development folder's (desktop runs, no update).
return {
  version = "development",
  gameserver = {host = "127.0.0.1", port = 9700},
}
