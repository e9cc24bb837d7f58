#include "Runtime/Terrain/TerrainRegistration.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"

void AttachTerrainClasses()
{
    AttachClass<TerrainData>();
    AttachClass<TerrainCollider>(&TerrainCollider::InitializeClass, &TerrainCollider::CleanupClass);
}
