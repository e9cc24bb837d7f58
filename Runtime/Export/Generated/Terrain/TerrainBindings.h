#pragma once
// The internal calls of TerrainData (creation, users and the height map)
// and TerrainCollider. The player's terrain registrar registers them.

void RegisterTerrainBindings();
// The internal calls of TerrainRenderer; RegisterTerrainBindings registers them too.
void RegisterTerrainRendererBindings();
