/*
 * Turns a terrain asset into physics shapes: a height field for the ground and, while the world
 * plays, static capsule actors for trees whose prefab has a capsule collider. CreateShape drops
 * what exists, builds the height field, links it into the height map and then adds the trees;
 * ReleaseShape undoes all of that. The height map is held by plain pointer, so the link has to be
 * cut while the terrain data still lives, which the removal message sees to. Transform messages
 * move the height field.
 */
#include "Runtime/Terrain/TerrainCollider.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(TerrainCollider, kConcreteClass,
                                            &TerrainCollider::InitializeClass, &TerrainCollider::CleanupClass)

namespace
{
// Floor for a capsule's radius and length, so a tree scaled to zero still gives a shape with some
// size.
constexpr float kMinimumSize = 0.00001f;
} // namespace

TerrainCollider::TerrainCollider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Collider(allocator, mode)
{
}

TerrainCollider::~TerrainCollider()
{
    // Called here because a virtual call from the base destructor no longer reaches this override,
    // which would leave the tree actors and the height map link behind.
    ReleaseShape();
}

void TerrainCollider::InitializeClass()
{
    RegisterMessageHandler<&TerrainCollider::TransformChanged>(kTransformChanged);
    // TerrainData::UpdateUsers sends this message to the game objects registered as its users.
    RegisterMessageHandler<&TerrainCollider::TerrainChanged>(kTerrainChanged);
}

template <class TransferFunction> void TerrainCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_TerrainData, "m_TerrainData");
    transfer.Transfer(m_CreateTreeColliders, "m_CreateTreeColliders");
}

MIVRA_IMPLEMENT_SERIALIZE(TerrainCollider)

TerrainData* TerrainCollider::GetTerrainData() const
{
    return m_TerrainData;
}

void TerrainCollider::SetTerrainData(PPtr<TerrainData> terrainData)
{
    if (terrainData == m_TerrainData)
        return;
    m_TerrainData = terrainData;
    if (GameObject* gameObject = GetGameObject(); gameObject != nullptr && gameObject->IsActive())
        CreateShape();
    SetDirty();
}

void TerrainCollider::CreateShape()
{
    // Starting from nothing keeps a rebuild from stacking a second set of tree actors. The early
    // returns below therefore leave the collider without a shape.
    ReleaseShape();
    TerrainData* terrainData = GetTerrainData();
    if (terrainData == nullptr)
        return;
    Heightmap& heightmap = terrainData->GetHeightmap();
    KitHeightField* heightField = heightmap.GetKitHeightField();
    if (heightField == nullptr)
        return;
    const Vector3f size = heightmap.GetSize();
    m_InverseSize = Vector3f(1.0f / size.x, 1.0f / size.y, 1.0f / size.z);

    KitShapeDesc desc;
    desc.geometry.kind = KitGeometry::kHeightField;
    desc.geometry.heightField = heightField;
    const Vector3f& scale = heightmap.GetScale();
    // The vertical factor applies to raw samples, so a sample of kMaxSample stands scale.y high.
    desc.geometry.size = Vector3f(scale.x, scale.y / Heightmap::kMaxSample, scale.z);
    FinalizeCreate(desc);
    if (m_Shape != nullptr)
    {
        // Every sample carries the height map's material, so the shape does.
        if (heightmap.GetDefaultPhysicMaterial().GetInstanceID() != 0)
            m_Shape->SetMaterialIndex(heightmap.GetPhysicMaterialIndex());
        heightmap.LinkCollider(*this);
        // Kept apart from m_TerrainData, because SetTerrainData has already put the new asset
        // there when ReleaseShape must unlink from the old one.
        m_LinkedHeightmap = &heightmap;
    }
    if (m_CreateTreeColliders && IsWorldPlaying())
        CreateTreeColliders(*terrainData);
}

void TerrainCollider::CreateTreeColliders(const TerrainData& terrainData)
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = TransformOfComponent(*this);
    KitScene* scene = GetPhysicsScene();
    if (gameObject == nullptr || transform == nullptr || scene == nullptr)
        return;
    // The actor's group comes from the messages the terrain's own object handles, while the
    // shape's group in the loop is the layer of the tree's prefab.
    const int actorGroup = ContactGroupForMessages(gameObject->GetSupportedMessageMask());
    KitShapeDesc shape;
    shape.geometry.kind = KitGeometry::kCapsule;
    shape.materialIndex = GetMaterialIndex();
    shape.userData = this;

    const Vector3f origin = transform->GetWorldPosition();
    const Vector3f size = terrainData.GetHeightmap().GetSize();
    const TreeDatabase& trees = terrainData.GetTreeDatabase();
    const std::vector<TreePrototype>& prototypes = trees.GetTreePrototypes();
    for (const TreeInstance& tree : trees.GetInstances())
    {
        if (tree.index < 0 || tree.index >= int(prototypes.size()))
        {
            ErrorString("Prototype for tree missing.");
            continue;
        }
        GameObject* prefab = prototypes[tree.index].prefab;
        const CapsuleCollider* capsule =
            prefab != nullptr ? prefab->QueryComponent<CapsuleCollider>() : nullptr;
        if (capsule == nullptr)
            continue;
        const float w = tree.widthScale;
        const float v = tree.heightScale;
        const float r = std::abs(w) * capsule->GetRadius();
        const float h = std::max(kMinimumSize, std::abs(capsule->GetHeight() * v));
        // The second value is the straight part between the round caps. A radius of 0.5 at width
        // scale 2 gives r = 1, and a height of 4 at height scale 1.5 gives h = 6, so the straight
        // part is 6 - 2 = 4. A capsule wider than it is tall falls back to the minimum and is
        // almost a sphere.
        shape.geometry.size = Vector3f(std::max(kMinimumSize, r), std::max(kMinimumSize, h - 2.0f * r), 0.0f);
        shape.group = int(prefab->GetLayer());
        const Vector3f& center = capsule->GetCenter();
        // Tree positions are shares of the terrain size, so they are scaled up first. The
        // capsule's centre keeps the sign of the scales, unlike its radius and height.
        const Vector3f position =
            origin + Scale(tree.position, size) + Vector3f(w * center.x, v * center.y, w * center.z);
        if (!IsValidShapeDesc(shape) || !std::isfinite(position.x) || !std::isfinite(position.y) ||
            !std::isfinite(position.z))
            continue;
        if (KitActor* actor =
                scene->CreateStaticActor(KitPose{position, Quaternionf::identity}, shape, nullptr))
        {
            actor->SetGroup(actorGroup);
            // The shape is enough to keep: ReleaseTreeColliders reaches the actor through it.
            m_TreeShapes.push_back(actor->GetShapes().front().get());
        }
    }
}

void TerrainCollider::ReleaseTreeColliders()
{
    for (KitShape* shape : m_TreeShapes)
        shape->GetActor().GetScene().ReleaseActor(shape->GetActor());
    // The shapes went with their actors, so the pointers must not outlast the loop.
    m_TreeShapes.clear();
}

void TerrainCollider::ReleaseShape()
{
    Collider::ReleaseShape();
    ReleaseTreeColliders();
    if (m_LinkedHeightmap != nullptr)
        m_LinkedHeightmap->UnlinkCollider(*this);
    m_LinkedHeightmap = nullptr;
}

void TerrainCollider::UpdateShapePose()
{
    Transform* transform = TransformOfComponent(*this);
    if (m_Shape == nullptr || transform == nullptr)
        return;
    // Only the position is taken, so the height field stays level however the Transform is turned.
    m_Shape->SetGlobalPose(KitPose{transform->GetWorldPosition(), Quaternionf::identity});
}

void TerrainCollider::TransformChanged(int)
{
    if (m_Shape != nullptr)
        UpdateShapePose();
}

void TerrainCollider::TerrainChanged(int flags)
{
    // Other flags, such as kHeightsChanged, leave the shape as it is.
    if (flags == kTerrainRemoved)
        ReleaseShape();
}
