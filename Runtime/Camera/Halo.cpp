/*
 * Ties a halo component to one entry of the scene's halo manager. Being added takes a handle, and
 * loading or moving the object pushes position, colour, size and layer through it. A handle of 0
 * means there is no entry, which turns updates into no-ops. The halo layer only keeps its
 * registration as a render layer.
 */
#include "Runtime/Camera/Halo.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/HaloManager.h"

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Halo, kConcreteClass, &Halo::InitializeClass, &Halo::CleanupClass)
MIVRA_IMPLEMENT_SERIALIZE(Halo)
MIVRA_IMPLEMENT_OBJECT_CLASS(HaloLayer, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(HaloLayer)

namespace
{
constexpr TransferMetaFlags kHaloSettingMetaFlag = 0x800;
constexpr TransferMetaFlags kHaloColorMetaFlags = 0x800 | 0x2000;
} // namespace

template <class TransferFunction> void Halo::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Color, "m_Color", kHaloColorMetaFlags);
    transfer.Transfer(m_Size, "m_Size", kHaloSettingMetaFlag);
}

Halo::Halo(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

Halo::~Halo()
{
    // Destroyed without leaving its game object first.
    if (m_Handle != 0)
        Halo::RemoveFromManager();
}

// Transform changes run UpdateHalo, so an entry follows its object without polling. Lights get
// their access to the halo manager here too.
void Halo::InitializeClass()
{
    RegisterMessageHandler<&Halo::UpdateHalo>(kTransformChanged);
    InstallLightHaloManager();
}

void Halo::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Size = 5.0f;
    m_Color = ColorRGBA32(128, 128, 128, 255);
}

void Halo::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Before the component is added the handle is 0, and this update does nothing.
    if ((mode & 1) == 0)
        UpdateHalo();
}

void Halo::AddToManager()
{
    HaloManager* manager = GetHaloManager();
    m_Handle = manager != nullptr ? manager->AddHalo() : 0;
    // A fresh entry is black at the origin, so the real values follow at once.
    UpdateHalo();
}

void Halo::RemoveFromManager()
{
    if (HaloManager* manager = GetHaloManager())
        manager->RemoveHalo(m_Handle);
    // Cleared even without a manager, so the destructor does not remove the entry again.
    m_Handle = 0;
}

void Halo::UpdateHalo()
{
    HaloManager* manager = GetHaloManager();
    if (m_Handle == 0 || manager == nullptr)
        return;
    const Transform* transform = QueryComponent<Transform>();
    const GameObject* gameObject = GetGameObject();
    // The mask keeps the shift below 32; layer 3 becomes bit value 8, and no game object counts as
    // layer 0.
    const std::uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() & 31 : 0;
    manager->UpdateHalo(m_Handle, transform != nullptr ? transform->GetWorldPosition() : Vector3f::zero,
                        m_Color, m_Size, 1u << layer);
}

HaloLayer::HaloLayer(BaseAllocator* allocator, ObjectCreationMode mode) : RenderLayer(allocator, mode) {}

HaloLayer::~HaloLayer()
{
    if (IsAddedToManager())
        HaloLayer::RemoveFromManager();
}

template <class TransferFunction> void HaloLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
