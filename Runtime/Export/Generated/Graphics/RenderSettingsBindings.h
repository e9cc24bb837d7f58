#pragma once
// RenderSettings: the loaded scene's fog, ambient light, halo and flare
// strengths and skybox.

void RegisterRenderSettingsBindings();
