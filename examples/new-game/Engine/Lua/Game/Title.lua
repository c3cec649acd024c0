-- A screen laid out by a script: the left half of the screen, a bar across
-- its top with the game's name, and a welcome text that wraps between words.
local M = {}

-- A new UI element under `parent` (none: at the top, laid out in the screen).
local function Element(name, parent)
  local o = SceneObject.Create(name)
  if parent then o.transform.parent = parent.transform end
  return o, o:AddComponent("RectTransform")
end

function M.Show()
  local root, rt = Element("TitleScreen")
  rt.anchorMin = Vector2(0, 0)  -- stretched over the left half
  rt.anchorMax = Vector2(0.5, 1)
  rt.sizeDelta = Vector2(0, 0)
  root:AddComponent("Image").color = Color(0.10, 0.12, 0.18, 1)

  local bar, barRect = Element("Bar", root)
  barRect.anchorMin = Vector2(0, 1)  -- the whole width, 120 high, hanging from the top
  barRect.anchorMax = Vector2(1, 1)
  barRect.pivot = Vector2(0.5, 1)
  barRect.sizeDelta = Vector2(0, 120)
  bar:AddComponent("Image").color = Color(0.85, 0.35, 0.20, 1)

  local name, nameRect = Element("Name", bar)
  nameRect.anchorMin = Vector2(0, 0)
  nameRect.anchorMax = Vector2(1, 1)
  nameRect.offsetMin = Vector2(40, 0)  -- 40 pixels in from the left and the right
  nameRect.offsetMax = Vector2(-40, 0)
  local nameText = name:AddComponent("Text")
  nameText.text = Application.productName
  nameText.fontSize = 56
  nameText.alignment = TextAnchor.MiddleLeft
  nameText.color = Color(1, 1, 1, 1)

  local welcome, welcomeRect = Element("Welcome", root)
  welcomeRect.anchoredPosition = Vector2(0, -40)  -- a 420 x 240 box a little below the centre
  welcomeRect.sizeDelta = Vector2(420, 240)
  local welcomeText = welcome:AddComponent("Text")
  welcomeText.text = "Welcome to the game, traveller. Your journey begins here."
  welcomeText.fontSize = 40
  welcomeText.alignment = TextAnchor.UpperCenter
  welcomeText.overflow = TextOverflow.Ellipsis  -- cut with "…" below the box
  return root
end

return M
