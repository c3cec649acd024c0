{
  ["tiny"] = -5,
  ["count"] = 4000000000.0,
  ["big"] = 3000000000.0,
  ["f"] = 1.5E+07,
  ["name"] = "sword",
  ["position"] = Vector3(1, 2.5, -3),
  ["mood"] = Mood.Angry,
  ["levels"] = { 1, 2, 3, },
  ["children"] = { { ["name"] = "child", }, },
  ["stats"] = { ["hp"] = 10, ["rate"] = 0.25, },
  ["extra"] = { [1] = true, },
}
