/*
 * Adds the terrain classes to the class table, passing the class callbacks of the two that have
 * message handlers or other class setup to run.
 */
#include "Runtime/Terrain/TerrainRegistration.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/WindZone.h"

void AttachTerrainClasses()
{
    AttachClass<TerrainData>();
    AttachClass<TerrainCollider>(&TerrainCollider::InitializeClass, &TerrainCollider::CleanupClass);
    AttachClass<WindZone>();
    AttachClass<Tree>(&Tree::InitializeClass, &Tree::CleanupClass);
}
