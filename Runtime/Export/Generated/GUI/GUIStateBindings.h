#pragma once
// The internal calls of the managed IDList ("MivraEngine.IDList::
// CalculateNextFromHintList", "::Internal_SkipToControlID", "::ResetIdx"),
// which receive the list's address from the managed object (null once its
// behaviour is gone: NullReferenceException), and
// "MivraEngine.GUIUtility::GetInGameWindowsIDList", the managed list of the
// in-game windows. Part of the GUI utility registrar.

void RegisterGUIStateBindings();
