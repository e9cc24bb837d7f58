#pragma once
// "MivraEngine.TextAsset::get_text" (the content up to its first NUL, empty
// when it is not UTF-8) and "MivraEngine.TextAsset::get_bytes" (every byte):
// the text-asset registrar.

void RegisterTextAssetBindings();
