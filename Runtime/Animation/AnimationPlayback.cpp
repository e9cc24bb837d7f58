// Playback control of the Animation component and its per-update step.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

namespace
{
// The test against it is strict: a fade of 0.001 or less, such as the 0 passed by Play, switches
// at once.
constexpr float kMinFadeLength = 0.001f;

bool StopsAllLayers(SInt32 playMode)
{
    // Tests a bit, so a mode that combines it with others also stops all layers.
    return (playMode & kPlayStopAll) != 0;
}
} // namespace

void Animation::ReportStateNotFound(const std::string& name) const
{
    ErrorStringWithInstanceID(
        FormatString(
            "The animation state %s could not be played because it couldn't be found!\nPlease attach an "
            "animation clip with the name '%s' or call this function only for existing animations.",
            name.c_str(), name.c_str()),
        GetInstanceID());
}

void Animation::ReportStateNotAttached(const AnimationState& state) const
{
    ErrorStringWithInstanceID(
        FormatString(
            "The animation state %s could not be played because it is not attached to the animation "
            "component!\nYou have to provide an animation state that is attached to the same animation "
            "component.",
            state.GetName().c_str()),
        GetInstanceID());
}

// True even for an unknown name, which is only reported as an error.
bool Animation::Play(const std::string& name, SInt32 playMode)
{
    if (playMode == kPlayQueued)
        QueueCrossFade(name, 0.0f, kQueueCompleteOthers, kPlayStopSameLayer);
    else
        CrossFade(name, 0.0f, playMode);
    return true;
}

void Animation::CrossFade(const std::string& name, float fadeLength, SInt32 playMode)
{
    if (AnimationState* state = GetState(name))
        CrossFadeState(*state, fadeLength, playMode, true);
    else
        ReportStateNotFound(name);
}

void Animation::Blend(const std::string& name, float targetWeight, float fadeLength)
{
    if (AnimationState* state = GetState(name))
        BlendState(*state, targetWeight, fadeLength);
    else
        ReportStateNotFound(name);
}

// Returns the clone made for this request, not the named state; null when the name is unknown or
// the state cannot be cloned.
AnimationState* Animation::QueueCrossFade(const std::string& name, float fadeLength, SInt32 queueMode,
                                          SInt32 playMode)
{
    if (AnimationState* state = GetState(name))
        return QueueCrossFadeState(*state, fadeLength, queueMode, playMode);
    ReportStateNotFound(name);
    return nullptr;
}

// Walks all states, or only those on the target's layer, raising the target to weight 1 and
// bringing the others to 0, either over the fade length or at once. With removeQueued it also
// cancels the queued entries in the same range of layers.
void Animation::CrossFadeState(AnimationState& target, float fadeLength, SInt32 playMode, bool removeQueued)
{
    const bool fades = fadeLength > kMinFadeLength;
    const bool allLayers = StopsAllLayers(playMode);
    bool found = false;
    for (AnimationState* state : m_States)
    {
        if (!allLayers && state->GetLayer() != target.GetLayer())
            continue;
        if (state == &target)
        {
            state->SetEnabled(true);
            if (fades)
                state->SetWeightTarget(1.0f, fadeLength, false);
            else
                state->SetWeightImmediate(1.0f, false);
            state->SetFadeOutLength(fadeLength);
            found = true;
        }
        else if (fades)
            state->SetWeightTarget(0.0f, fadeLength, true);
        else
        {
            state->Stop();
            state->SetWeight(0.0f);
        }
    }
    if (removeQueued)
    {
        // An entry only points at its clone, which stays in m_States. Marking the clone lets the
        // next pass of UpdateAnimation delete it, so no state is freed while a caller may be
        // walking the list.
        std::erase_if(m_Queued,
                      [&](const QueuedAnimation& queued)
                      {
                          if (!allLayers && queued.state->GetLayer() != target.GetLayer())
                              return false;
                          queued.state->Stop();
                          queued.state->SetAutoDestroy();
                          queued.state->SetDestroyPending();
                          return true;
                      });
    }
    if (!found)
        ReportStateNotAttached(target);
}

void Animation::BlendState(AnimationState& target, float targetWeight, float fadeLength)
{
    // Checked before anything is set, so a state of another component is left unchanged.
    if (std::find(m_States.begin(), m_States.end(), &target) == m_States.end())
    {
        ReportStateNotAttached(target);
        return;
    }
    target.SetEnabled(true);
    target.SetWeightTarget(targetWeight, fadeLength, false);
    target.SetFadeOutLength(fadeLength);
}

// Makes an independent state on the same clip, so a queued play has its own time and weight even
// while the source is playing.
AnimationState* Animation::CloneQueuedState(AnimationState& source)
{
    if (ValidateState(&source) == nullptr || source.GetClip() == nullptr)
        return nullptr;
    auto* copy = new AnimationState();
    copy->Init(source.GetName() + " - Queued Clone", source.GetClip(), CurrentAnimationTime(),
               source.GetWrapMode(), true);
    // StopNamed and IsPlayingNamed find the clone by this name, as its own name carries the
    // suffix.
    copy->SetParentName(source.GetName());
    copy->SetLayer(source.GetLayer());
    copy->ShareCurveArray(source);
    copy->ClearPendingFlags();
    m_States.push_back(copy);
    // The clone was appended at the end, whatever its layer, so the states have to be sorted
    // again.
    m_SamplingDirtyFlags |= kPendingResortStates;
    return copy;
}

AnimationState* Animation::QueueCrossFadeState(AnimationState& state, float fadeLength, SInt32 queueMode,
                                               SInt32 playMode)
{
    AnimationState* copy = CloneQueuedState(state);
    if (copy == nullptr)
    {
        ReportStateNotAttached(state);
        return nullptr;
    }
    copy->SetAutoDestroy();
    // A waiting clone stays in the queue until AdvanceQueue starts it. Otherwise it starts now,
    // and as it was never queued, cancelling the queue cannot hit it.
    if (queueMode == kQueueCompleteOthers)
        m_Queued.push_back({playMode, kQueueCompleteOthers, fadeLength, copy});
    else
        CrossFadeState(*copy, fadeLength, playMode, true);
    return copy;
}

// Starts each entry whose layer, or whole component for kPlayStopAll, has nothing enabled.
// Starting one enables its state, so a later entry on that layer waits: of two entries on an idle
// layer 0, the first starts and the second stays for a later update.
bool Animation::AdvanceQueue()
{
    bool started = false;
    for (size_t i = 0; i < m_Queued.size();)
    {
        // A copy, because the entry is still needed while the state is started and is erased only
        // afterwards.
        const QueuedAnimation queued = m_Queued[i];
        const bool waits =
            queued.playMode == kPlayStopAll ? IsPlaying() : IsLayerPlaying(queued.state->GetLayer());
        if (waits)
        {
            ++i;
            continue;
        }
        // False keeps the entries queued behind this one; true would cancel them.
        CrossFadeState(*queued.state, queued.fadeLength, queued.playMode, false);
        m_Queued.erase(m_Queued.begin() + static_cast<std::ptrdiff_t>(i));
        started = true;
    }
    return started;
}

// False when there is no default clip or no state plays it; the second case is also reported.
bool Animation::PlayDefaultAnimation(SInt32 playMode)
{
    AnimationClip* clip = GetClip();
    if (clip == nullptr)
        return false;
    AnimationState* state = GetStateByClip(clip);
    if (state == nullptr)
    {
        MIVRA_REPORT("Default clip could not be found in attached animations list.", kLogModeLog,
                     GetInstanceID());
        return false;
    }
    if (playMode == kPlayQueued)
        QueueCrossFadeState(*state, 0.0f, kQueueCompleteOthers, kPlayStopSameLayer);
    else
        CrossFadeState(*state, 0.0f, playMode, true);
    return true;
}

void Animation::Stop()
{
    for (AnimationState* state : m_States)
        state->Stop();
    // Otherwise the next update would find nothing playing and start the waiting entries.
    m_Queued.clear();
}

void Animation::StopNamed(const std::string& name)
{
    for (AnimationState* state : m_States)
    {
        // A clone answers to its source's name: stopping "walk" also stops "walk - Queued Clone".
        const std::string& stateName = state->IsQueuedCopy() ? state->GetParentName() : state->GetName();
        if (stateName == name)
            state->Stop();
    }
    std::erase_if(m_Queued,
                  [&](const QueuedAnimation& queued) { return queued.state->GetParentName() == name; });
}

void Animation::Rewind()
{
    for (AnimationState* state : m_States)
        state->SetTime(0.0f);
}

void Animation::RewindNamed(const std::string& name)
{
    if (m_States.empty())
        return;
    if (AnimationState* state = GetState(name))
        state->SetTime(0.0f);
}

bool Animation::IsPlaying() const
{
    return std::any_of(m_States.begin(), m_States.end(),
                       [](const AnimationState* s) { return s->IsEnabled(); });
}

bool Animation::IsPlayingNamed(const std::string& name)
{
    if (const AnimationState* state = GetState(name); state != nullptr && state->IsEnabled())
        return true;
    return std::any_of(m_States.begin(), m_States.end(),
                       [&](const AnimationState* s)
                       { return s->IsQueuedCopy() && s->IsEnabled() && s->GetParentName() == name; });
}

bool Animation::IsLayerPlaying(SInt32 layer) const
{
    return std::any_of(m_States.begin(), m_States.end(),
                       [layer](const AnimationState* s) { return s->IsEnabled() && s->GetLayer() == layer; });
}

// Applies the pose at the states' present times without advancing them, and does nothing when no
// state contributes.
void Animation::Sample()
{
    TakePendingFlags();
    if (std::any_of(m_States.begin(), m_States.end(),
                    [](const AnimationState* s) { return s->IsContributing(); }))
        SampleAndApplyStates();
}

void Animation::SyncLayer(SInt32 layer)
{
    // Keeps the list sorted and free of duplicates, so a layer is synchronized once per update
    // however often it is requested.
    const auto at = std::lower_bound(m_SyncedLayers.begin(), m_SyncedLayers.end(), layer);
    if (at == m_SyncedLayers.end() || *at != layer)
        m_SyncedLayers.insert(at, layer);
}

// Brings the enabled states of a layer to one common phase. Times and speeds are divided by
// length, averaged by weight and scaled back to each length. With equal weights, lengths 2 and 4
// and both times at 1, the phases 0.5 and 0.25 average to 0.375, so the times become 0.75 and 1.5.
void Animation::SyncLayerTime(SInt32 layer)
{
    float weightSum = 0.0f;
    float normalizedTime = 0.0f;
    float normalizedSpeed = 0.0f;
    for (const AnimationState* state : m_States)
    {
        if (!state->IsEnabled() || state->GetLayer() != layer)
            continue;
        // A negative weight counts as 0, so it cannot pull the average outside the phases of the
        // others.
        const float weight = std::max(state->GetWeight(), 0.0f);
        const float length = state->GetLength();
        weightSum += weight;
        normalizedTime += weight * static_cast<float>(state->GetTime() / length);
        normalizedSpeed += weight * state->GetSpeed() / length;
    }
    // With almost no weight there is no meaningful average, and dividing by the sum could blow up;
    // times and speeds stay as they are.
    if (weightSum <= 0.0001f)
        return;
    for (AnimationState* state : m_States)
    {
        if (!state->IsEnabled() || state->GetLayer() != layer)
            continue;
        const float length = state->GetLength();
        state->SetSyncedSpeed(normalizedSpeed / weightSum * length);
        state->SetTime(normalizedTime / weightSum * length);
    }
}

// Runs in a fixed order: synchronize layers, advance each state and fire its events, delete
// finished states, start queued ones, then sample once for all of them. Events can run scripts
// that change the state list or destroy this component, so the loop checks both after each state.
void Animation::UpdateAnimation(double time)
{
    // States deleted by event callbacks wait until the outermost update ends.
    AnimationUpdateScope scope;
    for (const SInt32 layer : m_SyncedLayers)
        SyncLayerTime(layer);

    int contributingBefore = 0;
    bool needsSampling = false;
    AnimationState* lastStopped = nullptr;
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        // Counted before the state advances, since advancing may be what ends its contribution.
        if (state->IsContributing())
            ++contributingBefore;
        if (state->IsEnabled())
        {
            bool ownerDestroyed = false;
            const bool stopped = state->UpdateTime(time, *this, ownerDestroyed);
            // This object is gone, so no member may be touched; the scope's destructor uses only
            // global data.
            if (ownerDestroyed)
                return;
            // A callback may already have disposed of the state, but the scope keeps its memory
            // until the update ends, so it can still be asked.
            if (stopped && !state->IsDestroyPending())
                lastStopped = state;
        }
        // A callback may have removed the state from the list.
        if (i >= m_States.size() || m_States[i] != state)
            continue;
        if (state->IsContributing())
            needsSampling = true;
        m_SamplingDirtyFlags |= state->TakePendingFlags();
        if (state->IsDestroyPending())
        {
            // Forget the pointer before the state is deleted, so the pose code below cannot pick
            // it up.
            if (lastStopped == state)
                lastStopped = nullptr;
            DeleteState(state);
            m_SamplingDirtyFlags |= kPendingResortStates;
            // The same index is visited again, because the next state has moved into the gap.
            continue;
        }
        ++i;
    }
    // A state started here was passed over by the loop above, so it is sampled in this update
    // without having been advanced.
    if (AdvanceQueue())
        needsSampling = true;

    // Searched by address only, since a later callback may have removed the state after it
    // stopped.
    const bool stillListed =
        lastStopped != nullptr && std::find(m_States.begin(), m_States.end(), lastStopped) != m_States.end();
    // When the only contributing state ends and nothing follows, no state would be sampled and the
    // object would keep the pose of the previous update instead of the final one.
    if (contributingBefore == 1 && stillListed && !needsSampling)
    {
        // The pose the ending state stopped at.
        AnimationState& state = *lastStopped;
        // The state is enabled at full weight just for one sample, then put back. The two sampling
        // times are swapped so that none is lost: with 0 as the current and 1.2 as the stop time,
        // it samples at 1.2 and returns to 0.
        state.SetSavedWeight(state.GetWeight());
        const float current = state.GetSamplingTime();
        state.SetSamplingTime(state.GetStopSamplingTime());
        state.SetStopSamplingTime(current);
        state.SetEnabledFlag(true);
        state.SetWeight(1.0f);
        SampleAndApplyStates();
        state.SetEnabledFlag(false);
        // The stop time holds the former sampling time since the swap, and keeps it afterwards.
        state.SetSamplingTime(state.GetStopSamplingTime());
        state.SetWeight(state.GetSavedWeight());
    }
    else if (needsSampling)
        SampleAndApplyStates();
}
