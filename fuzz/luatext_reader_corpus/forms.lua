-- a comment
--[==[ a long
comment ]==]
{ 0x1F, -0.5, .5, 1e-3, nil, false, [[long
string]], [=[with ]] inside]=], 'single', Color(1, 0, 0, 1), Color32(255, 128, 0, 255), Rect(0, 0, 10, 20), Bounds(0, 0, 0, 1, 1, 1), Quaternion(0, 0, 0, 1), Vector2(1, 2), Vector4(1, 2, 3, 4), Vector2Int(1, 2), Vector3Int(1, 2, 3), Fuzz.Sample(), }
