#pragma once
// The tree calls of the terrain asset, the tree renderer's, the wind zone's and the tree's.

void RegisterTreeBindings();
