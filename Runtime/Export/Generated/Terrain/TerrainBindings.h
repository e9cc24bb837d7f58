#pragma once
// The internal calls of TerrainData (creation, users and the height map)
// and TerrainCollider. The player's terrain registrar registers them.

void RegisterTerrainBindings();
// Registered by RegisterTerrainBindings too: the internal calls of
// TerrainRenderer, and those of TerrainData that reach its splat layers.
void RegisterTerrainRendererBindings();
void RegisterTerrainSplatBindings();
// And the detail calls of TerrainData with those of DetailRenderer.
void RegisterTerrainDetailBindings();
