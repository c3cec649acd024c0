-- Settings of the game's own. `server`: the game server to connect to, for
-- example {ip = "127.0.0.1", port = 9700} (`corvid gameserver --port 9700`);
-- none: the game plays alone.
return {
  server = nil,
}
