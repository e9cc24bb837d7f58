/*
 * Gives an owner a mesh of its own. A mesh already marked with the owner's instance ID comes back
 * as it is; otherwise a new one is created, filled from the source or with defaults, and marked.
 */
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/TransferUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <string>

Mesh* InstantiateMeshForOwner(Mesh* mesh, Object* owner)
{
    // No owner counts as ID 0, so a mesh whose owner ID is 0 is then returned uncopied.
    const SInt32 ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    if (mesh != nullptr && mesh->m_OwnerInstanceID == ownerID)
        return mesh;
    if (!IsWorldPlaying())
        ErrorStringWithInstanceID(
            "Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak "
            "meshes. Please use MeshFilter.sharedMesh instead.",
            ownerID);
    Mesh* copy =
        static_cast<Mesh*>(Object::CreateObjectByClassID(Mesh::kClassID, 0, nullptr, kCreateObjectDefault));
    if (mesh != nullptr)
    {
        CopyObjectViaSerialization(*mesh, *copy);
        copy->SetName((std::string(mesh->GetName()) + " Instance").c_str());
    }
    else
    {
        copy->ResetToDefaults();
        copy->SetName(owner != nullptr ? owner->GetName() : "");
        copy->OnAfterLoad(kAfterLoadCloned);
    }
    // The mark makes a later call with this mesh and owner return it unchanged.
    copy->m_OwnerInstanceID = ownerID;
    return copy;
}
