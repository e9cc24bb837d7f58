#pragma once
// Light: a light's values, through the light's own setters, and the enabled
// lights of a type that light a layer.

void RegisterLightBindings();
