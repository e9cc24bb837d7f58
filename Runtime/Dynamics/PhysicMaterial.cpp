/*
 * Keeps a surface's friction and bounce settings and mirrors them into a material slot of the
 * physics scene. The setters store a value and pass the whole description on through
 * UpdateKitMaterial, which does nothing to the scene until OnAfterLoad or CreateKitMaterial has
 * obtained a slot. The material that the physics manager names as default is also copied into slot
 * 0, the scene's fallback. GetInstantiatedPhysicMaterial makes copies that belong to a single
 * owner.
 */
#include "Runtime/Dynamics/PhysicMaterial.h"

#include "Runtime/Allocator/MivraDefaultAllocator.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Serialize/SerializationRenames.h"

#include <string>

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(PhysicMaterial, kConcreteClass, &PhysicMaterial::InitializeClass,
                                            &PhysicMaterial::CleanupClass)

namespace
{
constexpr TransferMetaFlags kMaterialMetaFlag = 2048;
// The shortest second friction direction that still counts as one; anything shorter means equal
// friction in all directions.
constexpr float kMinimumAnisotropy = 0.1f;
} // namespace

PhysicMaterial::PhysicMaterial(BaseAllocator* allocator, ObjectCreationMode mode)
    : NamedObject(allocator, mode)
{
}

// Gives the slot back so that the scene can hand it to a later material.
PhysicMaterial::~PhysicMaterial()
{
    ReleaseKitMaterial();
}

void PhysicMaterial::InitializeClass()
{
    // Lets data saved with the field name "bouncyness" load into the "bounciness" field that
    // Transfer reads.
    RegisterFieldRename("PhysicMaterial", "bouncyness", "bounciness");
}

// The kit index and the instance owner are left out: they hold only for the running scene and are
// set up again at run time.
template <class TransferFunction> void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DynamicFriction, "dynamicFriction", kMaterialMetaFlag);
    transfer.Transfer(m_StaticFriction, "staticFriction", kMaterialMetaFlag);
    transfer.Transfer(m_Bounciness, "bounciness", kMaterialMetaFlag);
    transfer.Transfer(m_FrictionCombine, "frictionCombine");
    transfer.Transfer(m_BounceCombine, "bounceCombine");
    transfer.Transfer(m_FrictionDirection2, "frictionDirection2");
    transfer.Transfer(m_DynamicFriction2, "dynamicFriction2");
    transfer.Transfer(m_StaticFriction2, "staticFriction2");
}

MIVRA_IMPLEMENT_SERIALIZE(PhysicMaterial)

void PhysicMaterial::ResetToDefaults()
{
    // Only the fields change here. A kit material that already exists keeps its old values until
    // OnAfterLoad or a setter sends the description again.
    m_FrictionDirection2 = Vector3f::zero;
    m_FrictionCombine = m_BounceCombine = 0;
    m_DynamicFriction = m_StaticFriction = 0.4f;
    m_Bounciness = m_DynamicFriction2 = m_StaticFriction2 = 0.0f;
}

KitMaterialDesc PhysicMaterial::GetKitDesc() const
{
    KitMaterialDesc desc;
    desc.dynamicFriction = m_DynamicFriction;
    desc.staticFriction = m_StaticFriction;
    desc.restitution = m_Bounciness;
    desc.dynamicFrictionV = m_DynamicFriction2;
    desc.staticFrictionV = m_StaticFriction2;
    desc.frictionCombineMode = m_FrictionCombine;
    desc.restitutionCombineMode = m_BounceCombine;
    // The kit gets a unit direction: (0, 0, 2) has length 2 and becomes (0, 0, 1) with the
    // anisotropic flag set, while (0.05, 0, 0) falls below 0.1 and gives a zero direction without
    // the flag. The threshold also keeps the division away from zero.
    const float length = Magnitude(m_FrictionDirection2);
    if (length >= kMinimumAnisotropy)
    {
        desc.dirOfAnisotropy = m_FrictionDirection2 / length;
        desc.flags |= kKitMaterialAnisotropic;
    }
    else
        desc.dirOfAnisotropy = Vector3f::zero;
    return desc;
}

void PhysicMaterial::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // A repeated load updates the slot the material already has; creating another would leave the
    // first one in use with no owner.
    if (m_MaterialIndex >= 0)
        UpdateKitMaterial(true);
    else
        CreateKitMaterial(GetKitDesc());
}

// Overwrites m_MaterialIndex, so a material that has a slot must go through ReleaseKitMaterial
// first. Without a scene the index stays -1 and a later call can still create the slot.
void PhysicMaterial::CreateKitMaterial(const KitMaterialDesc& desc)
{
    KitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    m_MaterialIndex = scene->CreateMaterial(desc) & 0xFFFF;
    const PhysicsManager* manager = GetPhysicsManager();
    if (manager != nullptr && manager->IsDefaultMaterial(*this))
        CopyToDefaultKitMaterial();
}

void PhysicMaterial::ReleaseKitMaterial()
{
    if (m_MaterialIndex < 0)
        return;
    if (KitScene* scene = GetPhysicsScene())
        scene->ReleaseMaterial(m_MaterialIndex);
    // Reset even when the scene is already gone, so that a second release does nothing and the
    // next load creates a new slot.
    m_MaterialIndex = -1;
}

void PhysicMaterial::CopyToDefaultKitMaterial() const
{
    // Slot 0 always exists in a scene and also answers for indices that are not in use, so writing
    // it changes what those get.
    if (KitScene* scene = GetPhysicsScene())
        scene->SetMaterial(0, GetKitDesc());
}

void PhysicMaterial::UpdateKitMaterial(bool alsoDefault)
{
    // Comes before the checks, since the saved fields have changed whether or not there is a kit
    // material to update.
    SetDirty();
    KitScene* scene = GetPhysicsScene();
    if (scene == nullptr || m_MaterialIndex < 0)
        return;
    scene->SetMaterial(m_MaterialIndex, GetKitDesc());
    const PhysicsManager* manager = GetPhysicsManager();
    if (alsoDefault && manager != nullptr && manager->IsDefaultMaterial(*this))
        CopyToDefaultKitMaterial();
}

void PhysicMaterial::SetDynamicFriction(float value)
{
    m_DynamicFriction = value;
    UpdateKitMaterial(false);
}

void PhysicMaterial::SetStaticFriction(float value)
{
    m_StaticFriction = value;
    UpdateKitMaterial(false);
}

void PhysicMaterial::SetBounciness(float value)
{
    m_Bounciness = value;
    UpdateKitMaterial(true);
}

void PhysicMaterial::SetFrictionDirection2(const Vector3f& direction)
{
    m_FrictionDirection2 = direction;
    UpdateKitMaterial(true);
}

void PhysicMaterial::SetDynamicFriction2(float value)
{
    m_DynamicFriction2 = value;
    UpdateKitMaterial(true);
}

void PhysicMaterial::SetStaticFriction2(float value)
{
    m_StaticFriction2 = value;
    UpdateKitMaterial(true);
}

void PhysicMaterial::SetFrictionCombine(int mode)
{
    m_FrictionCombine = mode;
    UpdateKitMaterial(true);
}

void PhysicMaterial::SetBounceCombine(int mode)
{
    m_BounceCombine = mode;
    UpdateKitMaterial(true);
}

// A material that already belongs to the owner comes back as it is. For example, a material with
// owner 0 asked for by object 42 yields a copy with owner 42, and asking again with that copy
// returns the same copy. A null owner counts as id 0.
PhysicMaterial* GetInstantiatedPhysicMaterial(PhysicMaterial* material, const Object* owner)
{
    const int ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    if (material != nullptr && material->GetInstanceOwner() == ownerID)
        return material;
    auto* copy = static_cast<PhysicMaterial*>(
        ProduceObject<PhysicMaterial>(&GetMivraDefaultAllocator(), kCreateObjectDefault));
    if (copy == nullptr)
        return nullptr;
    Object::AssignNewInstanceIDLocked(copy);
    copy->ResetToDefaults();
    if (material != nullptr)
    {
        copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
        // The copy has no slot yet, so these setters only store their values and mark it dirty;
        // the scene is not touched eight times.
        copy->SetDynamicFriction(material->GetDynamicFriction());
        copy->SetStaticFriction(material->GetStaticFriction());
        copy->SetBounciness(material->GetBounciness());
        copy->SetFrictionDirection2(material->GetFrictionDirection2());
        copy->SetDynamicFriction2(material->GetDynamicFriction2());
        copy->SetStaticFriction2(material->GetStaticFriction2());
        copy->SetFrictionCombine(material->GetFrictionCombine());
        copy->SetBounceCombine(material->GetBounceCombine());
    }
    else
        copy->SetName("Default (Instance)");
    copy->SetInstanceOwner(ownerID);
    // Creates the kit material once, from the finished settings.
    copy->OnAfterLoad(0);
    return copy;
}
