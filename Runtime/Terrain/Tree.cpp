/*
 * Feeds wind to a tree's shader when its renderer is about to be drawn. InitializeClass binds the
 * message to OnWillRenderObject, and GetSupportedMessages reports that the component takes it. The
 * handler finds the mesh renderer on the same game object, computes the wind over its world bounds
 * and writes it to the renderer's property block.
 */
#include "Runtime/Terrain/Tree.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Filters/MeshRenderer.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Shaders/Assets/MaterialPropertyBlock.h"
#include "Runtime/Terrain/WindZone.h"

namespace
{
// The tree's own definition; the engine's agrees, and both get one message ID.
MessageIdentifier kTreeWillRenderObject("OnWillRenderObject", kMsgScriptMethods | kMsgEnabledScriptsOnly);
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Tree, kConcreteClass, &Tree::InitializeClass, &Tree::CleanupClass)

template <class TransferFunction> void Tree::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

MIVRA_IMPLEMENT_SERIALIZE(Tree)

Tree::Tree(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}

void Tree::InitializeClass()
{
    RegisterMessageHandler<&Tree::OnWillRenderObject>(kTreeWillRenderObject);
}

UInt32 Tree::GetSupportedMessages()
{
    return kSupportsWillRenderObject;
}

void Tree::OnWillRenderObject()
{
    GameObject* gameObject = GetGameObject();
    auto* renderer = gameObject != nullptr ? gameObject->QueryComponent<MeshRenderer>() : nullptr;
    // Without a game object or mesh renderer there is no block to fill, so no wind is computed.
    if (renderer == nullptr)
        return;
    AABB bounds;
    renderer->GetWorldAABB(bounds);
    // Static, so the name is made once, on the first call.
    static const FastPropertyName windName = MakePropertyName("_Wind");
    const Vector4f wind = ComputeTotalWindForce(GetWindZoneList(), bounds);
    // Whatever else the block held goes: the tree owns its renderer's block.
    MaterialPropertyBlock& block = renderer->GetOrCreatePropertyBlock();
    block.Clear();
    block.AddVector(windName, wind);
}
