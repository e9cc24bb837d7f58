/*
 * Keeps a lens flare component's entry in the FlareManager in step with its settings and
 * transform, and hooks a camera layer up to draw the flares. A nonzero m_Handle means the
 * component has an entry. Setters, loading and transform messages store their change first and
 * then push the whole state through UpdateFlare, but only while that handle is set. FlareLayer
 * registers its camera with the same manager and asks it to draw when the layer is rendered.
 */
#include "Runtime/Camera/LensFlare.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/FlareManager.h"

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(LensFlare, kConcreteClass, &LensFlare::InitializeClass,
                                            &LensFlare::CleanupClass)
MIVRA_IMPLEMENT_SERIALIZE(LensFlare)
MIVRA_IMPLEMENT_OBJECT_CLASS(FlareLayer, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(FlareLayer)

namespace
{
constexpr TransferMetaFlags kLensFlareSettingMetaFlag = 0x800;
// Bits 1 and 2 are set, which as a layer mask means layers 1 and 2.
constexpr std::uint32_t kDefaultIgnoreLayers = 6;
} // namespace

// m_Handle is not transferred: it is only meaningful to the running manager.
template <class TransferFunction> void LensFlare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.TransferWithTypeString(m_Flare, "m_Flare", "PPtr<Flare>", kLensFlareSettingMetaFlag);
    transfer.Transfer(m_Color, "m_Color", kLensFlareSettingMetaFlag);
    transfer.Transfer(m_Brightness, "m_Brightness");
    transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers");
    transfer.Transfer(m_Directional, "m_Directional");
}

LensFlare::LensFlare(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

LensFlare::~LensFlare()
{
    // Destroyed without leaving its game object first.
    if (m_Handle != 0)
        LensFlare::RemoveFromManager();
}

void LensFlare::InitializeClass()
{
    RegisterMessageHandler<&LensFlare::OnTransformChanged>(kTransformChanged);
    FlareManager::InstallForLights();
}

void LensFlare::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    m_Brightness = 1.0f;
    m_IgnoreLayers = BitField(kDefaultIgnoreLayers);
    m_Directional = false;
}

void LensFlare::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // An odd mode skips the push. Before AddToManager there is no entry to update, and joining
    // sends the loaded values anyway.
    if ((mode & 1) == 0 && m_Handle != 0)
        UpdateFlare();
}

void LensFlare::AddToManager()
{
    // The handle has to be stored first, since UpdateFlare passes it on.
    m_Handle = FlareManager::Get().AddFlare();
    UpdateFlare();
}

void LensFlare::RemoveFromManager()
{
    FlareManager::Get().RemoveFlare(m_Handle);
    // Zero stops later setters from updating a removed entry and the destructor from removing it
    // twice.
    m_Handle = 0;
}

void LensFlare::OnTransformChanged()
{
    if (m_Handle != 0)
        UpdateFlare();
}

void LensFlare::SetFlare(Flare* flare)
{
    m_Flare = flare;
    if (m_Handle != 0)
        UpdateFlare();
}

Flare* LensFlare::GetFlare() const
{
    return m_Flare;
}

void LensFlare::SetBrightness(float brightness)
{
    m_Brightness = brightness;
    if (m_Handle != 0)
        UpdateFlare();
}

// Sends every value each time, so a caller need not say what changed.
void LensFlare::UpdateFlare()
{
    const Transform* transform = QueryComponent<Transform>();
    Vector3f position = Vector3f::zero;
    // For a directional flare the position argument carries a direction instead: the transform's z
    // axis in world space. Without a transform it stays zero.
    if (transform != nullptr)
        position =
            m_Directional ? transform->RotateVectorToWorld(Vector3f(0, 0, 1)) : transform->GetWorldPosition();
    const GameObject* gameObject = GetGameObject();
    // The mask keeps the shift below 32 bits. Layer 5 gives the bit value 32; no game object
    // counts as layer 0, giving 1.
    const std::uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() & 31 : 0;
    FlareManager::Get().UpdateFlare(m_Handle, GetFlare(), position, m_Directional, m_Brightness, m_Color,
                                    1u << layer, m_IgnoreLayers.m_Bits);
}

FlareLayer::FlareLayer(BaseAllocator* allocator, ObjectCreationMode mode) : RenderLayer(allocator, mode) {}

FlareLayer::~FlareLayer()
{
    if (IsAddedToManager())
        FlareLayer::RemoveFromManager();
}

template <class TransferFunction> void FlareLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

// Without a camera only the base class part runs, here and in RemoveFromManager.
void FlareLayer::AddToManager()
{
    if (const Camera* camera = GetCamera())
        FlareManager::Get().AddCamera(*camera);
    RenderLayer::AddToManager();
}

void FlareLayer::RemoveFromManager()
{
    if (const Camera* camera = GetCamera())
        FlareManager::Get().RemoveCamera(*camera);
    RenderLayer::RemoveFromManager();
}

// The camera is not handed on, as RenderFlares takes none.
void FlareLayer::RenderForCamera(Camera&)
{
    FlareManager::Get().RenderFlares();
}
