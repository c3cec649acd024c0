-- The update screens and the language as the scripts see them: the current
-- language, a pre-text, the scripts' own translation function, and a message
-- box. `corvid run --press 确定` answers the box (on a terminal, typing its
-- number does); `--lang en` shows it in English.
local Log = require "Common.Log"

local Screens = {}

local function MessageBox()
  local root = SceneObject.Find("UpdateRoot")
  local box = root and root.transform:Find("MessageBox")
  return box and box.gameObject:GetComponent("HotUpdate.HotUpdateUIMessageBox")
end

function Screens.Show()
  local T = I18N_PreText.Translate
  local mgr = I18N_Mgr.Instance
  Log.Info(string.format("language %d, the pre-text of 确定 is %s", mgr.CurLanguage, T("确定")))
  mgr.TextTranslator:SetLuaTranslateFunc(function(text, lang, contextID) return "<" .. text .. ">" end)
  Log.Info("the scripts' translation of 背包 is " .. mgr:DoTextTranslate("背包"))

  local box = MessageBox()
  if not box then
    Log.Info("this boot scene has no message box")
    return
  end
  box:ShowBox(T("提示"), T("最新版本，不需要更新"), {
    {text = T("确定"), callback = function() Log.Info("the message box was answered: OK") end},
    {text = T("取消"), callback = function() Log.Info("the message box was answered: Cancel") end},
  })
end

return Screens
