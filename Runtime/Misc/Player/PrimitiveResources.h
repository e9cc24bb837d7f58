#pragma once
// The primitives' meshes and material from the built-in resources file, set
// on the player's own mesh filters and renderers.

// Graphics start-up installs it, once the built-in resources are known.
void InstallPrimitiveResources();
void RemovePrimitiveResources();
