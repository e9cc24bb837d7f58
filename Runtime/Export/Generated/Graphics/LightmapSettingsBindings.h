#pragma once
// LightmapSettings: the loaded scene's lightmaps, as new managed records, and
// its lightmaps mode.

void RegisterLightmapSettingsBindings();
