/*
 * Puts Mesh in the class table with one AttachClass call.
 */
#include "Runtime/Filters/Mesh/MeshRegistration.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Filters/Mesh/LodMesh.h"

void AttachMeshClasses()
{
    AttachClass<Mesh>();
}
