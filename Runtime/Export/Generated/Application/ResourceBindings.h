#pragma once
// "MivraEngine.Resources::Load" and "MivraEngine.Resources::LoadAll": the
// game's resources by path, through the resource manager.

void RegisterResourceBindings();
