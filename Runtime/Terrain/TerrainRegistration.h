#pragma once

// Attaches the terrain classes to the class table.
void AttachTerrainClasses();
