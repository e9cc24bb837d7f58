/*
 * Keeps one kit reverb in step with a place in the scene. Its properties come from the preset
 * table while m_ReverbPreset names an entry there and from m_Settings otherwise; BuildProperties
 * makes that choice. AddToManager creates or reactivates the reverb and registers the zone, Update
 * then refreshes only the placement, and ApplyReverbProperties sends placement and properties
 * together. RemoveFromManager switches the reverb off but keeps it, and ReleaseReverb hands it
 * back to the kit, at the latest from the destructor.
 */
#include "Runtime/Audio/AudioReverbZone.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbPresets.h"
#include "Runtime/Audio/Kit/AudioKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
constexpr int kDefaultReverbPreset = 1;

// Ten values come from the preset's own entry; roomLF, the two reference frequencies and the
// roll-off factor are constants shared by all presets. The result replaces a zone's whole
// m_Settings, so a field left out here would lose its value there.
AudioKitReverbProperties PresetProperties(const AudioReverbPreset& preset)
{
    AudioKitReverbProperties properties;
    properties.room = preset.room;
    properties.roomHF = preset.roomHF;
    properties.roomLF = kAudioReverbPresetRoomLF;
    properties.decayTime = preset.decayTime;
    properties.decayHFRatio = preset.decayHFRatio;
    properties.reflections = preset.reflections;
    properties.reflectionsDelay = preset.reflectionsDelay;
    properties.reverb = preset.reverb;
    properties.reverbDelay = preset.reverbDelay;
    properties.hfReference = kAudioReverbPresetHFReference;
    properties.lfReference = kAudioReverbPresetLFReference;
    properties.roomRolloffFactor = kAudioReverbPresetRoomRolloff;
    properties.diffusion = preset.diffusion;
    properties.density = preset.density;
    return properties;
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS(AudioReverbZone, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(AudioReverbZone)

template <class TransferFunction> void AudioReverbZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
    transfer.Transfer(m_Settings.room, "m_Room");
    transfer.Transfer(m_Settings.roomHF, "m_RoomHF");
    transfer.Transfer(m_Settings.decayTime, "m_DecayTime");
    transfer.Transfer(m_Settings.decayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_Settings.reflections, "m_Reflections");
    transfer.Transfer(m_Settings.reflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_Settings.reverb, "m_Reverb");
    transfer.Transfer(m_Settings.reverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_Settings.hfReference, "m_HFReference");
    transfer.Transfer(m_Settings.roomRolloffFactor, "m_RoomRolloffFactor");
    transfer.Transfer(m_Settings.diffusion, "m_Diffusion");
    transfer.Transfer(m_Settings.density, "m_Density");
    transfer.Transfer(m_Settings.lfReference, "m_LFReference");
    transfer.Transfer(m_Settings.roomLF, "m_RoomLF");
}

// The initializers use the constant and not m_ReverbPreset, because m_Settings is declared earlier
// and is therefore initialized first. The table must hold this preset, since the lookup's result
// is dereferenced at once.
AudioReverbZone::AudioReverbZone(BaseAllocator* allocator, ObjectCreationMode mode)
    : Behaviour(allocator, mode), m_Settings(PresetProperties(*FindAudioReverbPreset(kDefaultReverbPreset))),
      m_ReverbPreset(kDefaultReverbPreset)
{
}

AudioReverbZone::~AudioReverbZone()
{
    ReleaseReverb();
    // Leaves no list pointing at a destroyed zone.
    m_Node.Unlink();
}

void AudioReverbZone::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // For a preset the loaded settings are replaced by the table's values before the push, so
    // saved data follows the current table.
    CopyPresetIntoSettings();
    ApplyReverbProperties();
    SetDirty();
}

void AudioReverbZone::CopyPresetIntoSettings()
{
    // BuildProperties returns m_Settings itself when no preset matches, and the assignment then
    // changes nothing.
    m_Settings = BuildProperties();
}

void AudioReverbZone::CheckConsistency()
{
    ClampProperties();
}

void AudioReverbZone::ClampProperties()
{
    // The minimum is settled first because it is the floor of the maximum: -2 and -5 become 0 and
    // 0, while 10 and 4 become 10 and 10.
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance);
    m_Settings.room = std::clamp(m_Settings.room, -10000, 0);
    m_Settings.roomHF = std::clamp(m_Settings.roomHF, -10000, 0);
    m_Settings.roomLF = std::clamp(m_Settings.roomLF, -10000, 0);
    m_Settings.decayTime = std::clamp(m_Settings.decayTime, 0.1f, 20.0f);
    m_Settings.decayHFRatio = std::clamp(m_Settings.decayHFRatio, 0.1f, 2.0f);
    m_Settings.reflections = std::clamp(m_Settings.reflections, -10000, 1000);
    m_Settings.reflectionsDelay = std::clamp(m_Settings.reflectionsDelay, 0.0f, 0.3f);
    m_Settings.reverb = std::clamp(m_Settings.reverb, -10000, 2000);
    m_Settings.reverbDelay = std::clamp(m_Settings.reverbDelay, 0.0f, 0.1f);
    m_Settings.hfReference = std::clamp(m_Settings.hfReference, 1000.0f, 20000.0f);
    m_Settings.lfReference = std::clamp(m_Settings.lfReference, 20.0f, 1000.0f);
    m_Settings.roomRolloffFactor = std::clamp(m_Settings.roomRolloffFactor, 0.0f, 10.0f);
    m_Settings.diffusion = std::clamp(m_Settings.diffusion, 0.0f, 100.0f);
    m_Settings.density = std::clamp(m_Settings.density, 0.0f, 100.0f);
}

AudioKitReverbProperties AudioReverbZone::BuildProperties() const
{
    // Looked up again on each call, so a preset's values do not depend on what m_Settings holds at
    // the time.
    if (const AudioReverbPreset* preset = FindAudioReverbPreset(m_ReverbPreset))
        return PresetProperties(*preset);
    return m_Settings;
}

void AudioReverbZone::PushPlacement()
{
    const Transform* transform =
        GetGameObject() != nullptr ? GetGameObject()->QueryComponent<Transform>() : nullptr;
    // Without a reverb or a transform nothing is sent, and an existing reverb keeps its last
    // placement.
    if (m_Reverb3D == nullptr || transform == nullptr)
        return;
    const Vector3f position = transform->GetWorldPosition();
    m_Reverb3D->Set3DAttributes({position.x, position.y, position.z}, m_MinDistance, m_MaxDistance);
}

void AudioReverbZone::ApplyReverbProperties()
{
    if (m_Reverb3D == nullptr)
        return;
    PushPlacement();
    m_Reverb3D->SetProperties(BuildProperties());
}

void AudioReverbZone::Update()
{
    PushPlacement();
}

void AudioReverbZone::SetReverbPreset(int preset)
{
    if (preset == m_ReverbPreset)
        return;
    m_ReverbPreset = preset;
    // A number without a table entry leaves m_Settings alone, so going from preset 1 to such a
    // number starts the zone's own room from preset 1's values.
    CopyPresetIntoSettings();
    SetDirty();
}

void AudioReverbZone::CreateReverb()
{
    // A reverb kept from an earlier activation is reused and only has to be switched on again.
    if (m_Reverb3D == nullptr)
    {
        AudioKitSystem* system = GetAudioManager().GetKitSystem();
        // A missing kit becomes an error code too, so both failures share the report below.
        const int result = system != nullptr ? system->CreateReverb(&m_Reverb3D) : kAudioKitErrUninitialized;
        if (result != kAudioKitOK)
        {
            ReportLogMessage(AudioKitErrorString(result), 0, "Runtime/Audio/AudioReverbZone", 97,
                             kLogModeError, 0, 0);
            return;
        }
    }
    m_Reverb3D->SetActive(true);
    ApplyReverbProperties();
}

void AudioReverbZone::ReleaseReverb()
{
    if (m_Reverb3D != nullptr)
        m_Reverb3D->Release();
    // Cleared so that a second call does nothing and CreateReverb knows to make a new one.
    m_Reverb3D = nullptr;
}

void AudioReverbZone::AddToManager()
{
    CreateReverb();
    // The zone is registered whether or not CreateReverb succeeded.
    GetAudioManager().AddReverbZone(*this);
}

void AudioReverbZone::RemoveFromManager()
{
    if (m_Reverb3D != nullptr)
        m_Reverb3D->SetActive(false);
    GetAudioManager().RemoveReverbZone(*this);
}
