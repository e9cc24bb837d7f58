/*
 * Creates an effect unit on first need, either when GetDSP is called or when the filter is
 * enabled, and copies the component's settings into it through the subclass's GetParameters.
 * Update repeats that copy after loading or a change, while disabling leaves the unit in place but
 * bypassed. ApplyAudioFilters collects the units of a game object into a channel group.
 */
#include "Runtime/Audio/AudioFilter.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Kit/AudioKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(AudioFilter, kAbstractClass)
MIVRA_IMPLEMENT_SERIALIZE(AudioFilter)

template <class TransferFunction> void AudioFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

AudioFilter::AudioFilter(BaseAllocator* allocator, ObjectCreationMode mode, int dspType)
    : Behaviour(allocator, mode), m_DSPType(dspType)
{
}

AudioFilter::~AudioFilter()
{
    ReleaseDSP();
}

void AudioFilter::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Does nothing until a unit exists; CreateDSP then writes the loaded settings.
    Update();
}

void AudioFilter::Update()
{
    if (m_DSP == nullptr)
        return;
    // A subclass fills this fixed array without being told its size, so it must return at most
    // kMaxParameters entries.
    Parameter parameters[kMaxParameters];
    const int count = GetParameters(parameters);
    for (int i = 0; i < count; ++i)
        m_DSP->SetParameter(parameters[i].index, parameters[i].value);
}

AudioKitDSP* AudioFilter::GetDSP()
{
    CreateDSP();
    return m_DSP;
}

void AudioFilter::ReleaseDSP()
{
    if (m_DSP != nullptr)
        m_DSP->Release();
    // A null pointer lets the next GetDSP build a fresh unit.
    m_DSP = nullptr;
}

void AudioFilter::CreateDSP()
{
    if (m_DSP != nullptr)
        return;
    AudioManager* manager = GetAudioManagerPtr();
    AudioKitSystem* system = manager != nullptr ? manager->GetKitSystem() : nullptr;
    if (system == nullptr || system->CreateDSPByType(m_DSPType, &m_DSP) != kAudioKitOK)
        return;
    // A unit made through GetDSP for a disabled filter must start silent in effect, so the bypass
    // follows the enabled flag.
    m_DSP->SetBypass(!GetEnabled());
    // A unit made again after the kit restarted keeps the component's settings.
    Update();
}

void AudioFilter::AddToManager()
{
    // Refreshes only a unit that already existed, since CreateDSP writes the settings of a new one
    // itself.
    if (m_DSP != nullptr)
        Update();
    CreateDSP();
    if (m_DSP != nullptr)
        m_DSP->SetBypass(false);
}

void AudioFilter::RemoveFromManager()
{
    if (m_DSP != nullptr)
        m_DSP->SetBypass(true);
}

void ApplyAudioFilters(GameObject& gameObject, AudioKitChannelGroup* group)
{
    if (group == nullptr)
        return;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        // The class check comes before the fetch and makes the static cast below valid.
        if (!Object::IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), AudioFilter::kClassID))
            continue;
        auto* filter = static_cast<AudioFilter*>(gameObject.GetComponentAtIndex(i));
        // GetDSP may create the unit here; a null one is skipped and the remaining filters are
        // still added.
        if (AudioKitDSP* dsp = filter != nullptr ? filter->GetDSP() : nullptr)
        {
            dsp->Remove();
            group->AddDSP(dsp);
        }
    }
}
