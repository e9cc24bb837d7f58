#pragma once
// LensFlare: the flare asset, brightness and colour of a lens flare.

void RegisterLensFlareBindings();
