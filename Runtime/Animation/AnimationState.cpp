/*
 * Moves one clip's playback on and turns elapsed game time into a sampling position, fired events
 * and a changing weight. UpdateTime drives a step: AdvanceSamplingTime maps the new time through
 * the wrap mode and fires events through FireEvents, then the fade runs and may end in Stop. The
 * event cursor is shared: a setter that jumps or turns playback resets it to -1, which FireEvents
 * also reads after a callback as the sign that the state was changed. Callbacks run in mid-step,
 * so members are left alone once the owner is reported destroyed.
 */
#include "Runtime/Animation/AnimationState.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/SampleAnimationClip.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/Mono/ScriptingBinding.h"

#include <cmath>
#include <limits>

namespace
{
// Folds the time into a triangle wave whose period is twice the length. With start 0 and length 2,
// time 3 gives 2 - |3 - 0 - 2| = 1, on the way back down.
float PingPong(float t, float start, float length)
{
    return length - std::fabs((t - start) - 2 * length * std::floor((t - start) / (2 * length)) - length) +
           start;
}

// The index of the ping-pong pass a time lies in; a time that is not a
// number or far out counts as pass 0 rather than an undefined conversion.
int PingPongSegment(double time, float start, float length)
{
    float segment = static_cast<float>((time - start) / length);
    // The cast below truncates toward zero, so a negative quotient is shifted down first: -0.5
    // becomes about -1.5 and then pass -1, not a second pass 0.
    if (segment < 0.0f)
        segment -= 0.99999994f;
    // Negated so that NaN, for which the comparison is false, takes this branch too.
    if (!(std::fabs(segment) < 1e9f))
        return 0;
    return static_cast<int>(segment);
}
} // namespace

double CurrentAnimationTime()
{
    const TimeManagerInterface* time = GetTimeManagerInterface();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

AnimationState::AnimationState() = default;

AnimationState::~AnimationState()
{
    m_Clip = nullptr;
    // ClipChangedCallback reaches states through the clip's user list, so the node must leave that
    // list before the state's memory goes.
    m_ClipUserNode.Unlink();
    if (m_ManagedHandle != 0)
        ReleaseHandleBoundManagedObject(&m_ManagedHandle);
}

void AnimationState::Init(const std::string& name, AnimationClip* clip, double globalTime, SInt32 wrapMode,
                          bool queuedCopy)
{
    m_Clip = clip;
    const UInt32 keep = m_Flags & ~(kFading | kEnabled | kStopWhenFaded | kAutoDestroy | kFadeOutStarted |
                                    kDestroyPending | kHasEvents | kQueuedCopy);
    m_Flags = keep | (queuedCopy ? kQueuedCopy : 0);
    // Without a clip the range, the name and the user list link stay as they were.
    if (clip != nullptr)
    {
        m_Range = clip->GetRange();
        clip->GetUserList().PushBack(m_ClipUserNode);
        m_Name = name;
        SetFlag(kHasEvents, !clip->GetEvents().empty());
    }
    m_BlendMode = kBlendModeBlend;
    m_Weight = 0.0f;
    m_FadeOutLength = 0.0f;
    m_Time = 0.0;
    m_WrapMode = wrapMode;
    // Needs the range and the wrap mode, so both are set before this call.
    UpdateStopTime();
    m_SamplingTime = WrapAnimationTime(0.0f, m_Range, wrapMode);
    m_EventCursor = -1;
    m_Layer = 0;
    m_LastGlobalTime = globalTime;
    m_Speed = 1.0f;
    m_SyncedSpeed = 1.0f;
    m_PendingFlags = kPendingRebuildBindings | kPendingResortStates;
}

void AnimationState::UpdateStopTime()
{
    // Negative modes compare as large: they never stop by themselves.
    m_StopTime =
        static_cast<UInt32>(m_WrapMode) <= 1 ? m_Range.second : std::numeric_limits<float>::infinity();
}

void AnimationState::SetTime(float time)
{
    m_Time = time;
    m_SamplingTime = WrapAnimationTime(time, m_Range, m_WrapMode);
    // The old cursor belongs to the old position. With -1 the next FireEvents searches from the
    // new one, and events jumped over are not fired.
    m_EventCursor = -1;
}

void AnimationState::SetWrapMode(SInt32 mode)
{
    m_WrapMode = mode;
    UpdateStopTime();
    m_SamplingTime = WrapAnimationTime(static_cast<float>(m_Time), m_Range, mode);
}

void AnimationState::SetSpeed(float speed)
{
    // The cursor points at the next event in one direction only, so it is dropped when the
    // direction changes. Zero counts with the negative speeds: going from 1 to 0 resets it, going
    // from 0 to -1 does not.
    if ((speed > 0.0f) != (m_Speed > 0.0f))
        m_EventCursor = -1;
    m_Speed = speed;
    m_SyncedSpeed = speed;
}

void AnimationState::SetEnabled(bool enabled)
{
    // Tested before the flag is set, and only for a real change: restamping a running state would
    // lose the time since its last update.
    if (enabled && !IsEnabled())
        m_LastGlobalTime = CurrentAnimationTime();
    SetFlag(kEnabled, enabled);
}

// Fades at a constant rate per second: from weight 1 to 0 over 0.5 gives -2. A length of 0.001 or
// less uses a rate of 1000 times the difference instead of dividing by it.
void AnimationState::SetWeightTarget(float target, float length, bool stopWhenFaded)
{
    const float speed =
        static_cast<double>(length) > 0.001 ? (target - m_Weight) / length : (target - m_Weight) * 1000.0f;
    // Asking again for the running fade's target keeps the faster rate. Halfway through a one
    // second fade to 1, the same call computes 0.5 and the running 1 stays, so repeated calls do
    // not stretch the fade.
    const bool sameTarget = IsFading() && std::fabs(m_FadeTarget - target) < 0.0001f;
    if (!sameTarget || std::fabs(m_FadeSpeed) <= std::fabs(speed))
        m_FadeSpeed = speed;
    // A weight already at its target gives a rate of about zero, which would never pass the
    // target. The large rate lets UpdateTime overshoot, clamp and end the fade.
    if (std::fabs(m_FadeSpeed) < 0.0001f)
        m_FadeSpeed = 1000.0f;
    m_Flags |= kFading;
    SetFlag(kStopWhenFaded, stopWhenFaded);
    m_Flags &= ~kFadeOutStarted;
    m_FadeTarget = target;
}

void AnimationState::SetWeightImmediate(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    m_Flags &= ~(kFading | kFadeOutStarted);
    SetFlag(kStopWhenFaded, stopWhenFaded);
}

void AnimationState::Stop()
{
    // Reads the enabled flag before it is cleared below; a state that was already disabled is not
    // marked for destruction here.
    if (IsEnabled() && IsAutoDestroy())
        m_Flags |= kDestroyPending;
    m_Time = 0.0;
    m_SamplingTime = WrapAnimationTime(0.0f, m_Range, m_WrapMode);
    m_EventCursor = -1;
    m_Flags &= ~(kFading | kEnabled | kStopWhenFaded);
}

bool AnimationState::UpdateTime(double globalTime, Animation& owner, bool& ownerDestroyed)
{
    ownerDestroyed = false;
    const float dt = static_cast<float>(globalTime - m_LastGlobalTime);
    m_LastGlobalTime = globalTime;
    const float delta = dt * m_SyncedSpeed;
    if (delta != 0.0f)
    {
        const float oldSampling = m_SamplingTime;
        EventFiring firing = EventFiring::kContinue;
        const float next = AdvanceSamplingTime(delta, owner, firing);
        // The state may be gone along with its owner, so only locals are used from here to the
        // return.
        if (firing == EventFiring::kOwnerDestroyed)
        {
            ownerDestroyed = true;
            return false;
        }
        // An event callback that moved the state keeps its time.
        if (m_SamplingTime == oldSampling)
            m_SamplingTime = next;
    }

    // At speed 1 the fade-out ends with the clip: a stop time of 2 and a fade-out length of 0.5
    // start it once the time passes 1.5. An infinite stop time is never passed.
    if (m_Time > static_cast<double>(m_StopTime) - m_FadeOutLength && (m_Flags & kFadeOutStarted) == 0)
    {
        SetWeightTarget(0.0f, m_FadeOutLength, true);
        // SetWeightTarget clears this flag, so it is set after the call; otherwise each later step
        // would start the fade-out again.
        m_Flags |= kFadeOutStarted;
    }

    if (!IsFading())
        return false;
    // Fades run in game time whatever the speed.
    m_Weight += dt * m_FadeSpeed;
    const bool ended = m_FadeSpeed > 0.0f ? m_Weight > m_FadeTarget : m_Weight < m_FadeTarget;
    if (!ended)
        return false;
    m_Weight = m_FadeTarget;
    m_Flags &= ~(kFading | kFadeOutStarted);
    if ((m_Flags & kStopWhenFaded) == 0)
        return false;
    // Saved first, because Stop moves the sampling time back to the start.
    m_StopSamplingTime = m_SamplingTime;
    Stop();
    return true;
}

// Advances the unwrapped time at once but only returns the new sampling time. FireEvents still
// searches from the old one, and UpdateTime compares against it to see whether a callback moved
// the state.
float AnimationState::AdvanceSamplingTime(float delta, Animation& owner, EventFiring& firing)
{
    const double oldTime = m_Time;
    m_Time += delta;
    const double t = m_Time;
    const float candidate = m_SamplingTime + delta;
    const bool forward = m_SyncedSpeed >= 0.0f;
    const float s = m_Range.first;
    const float e = m_Range.second;
    const float length = e - s;
    const bool events = (m_Flags & kHasEvents) != 0 && m_Clip != nullptr;
    const SInt32 lastEvent = m_Clip != nullptr ? static_cast<SInt32>(m_Clip->GetEvents().size()) - 1 : -1;
    bool completed = false;
    // Fires one pass; false when the animation went away with it.
    const auto fire = [&](float to, bool increasing, float baseA, double baseB, bool reversed)
    {
        firing = FireEvents(to, increasing, owner, baseA, baseB, reversed, completed);
        return firing != EventFiring::kOwnerDestroyed;
    };

    float next;
    switch (m_WrapMode)
    {
    case kWrapOnce:
    case kWrapClampForever:
        next = t < s ? s : t > e ? e : static_cast<float>(t);
        if (events)
            fire(static_cast<float>(t), forward, s, s, false);
        return next;
    case kWrapDefault:
        if (events)
            fire(candidate, forward, s, s, false);
        return candidate;
    case kWrapLoop:
        if (candidate < e && candidate >= s)
        {
            // The base is the unwrapped time at which this pass began: with range 0 to 2, time 5
            // and candidate 1 it is 4.
            if (events)
                fire(candidate, forward, s, t - (candidate - s), false);
            return candidate;
        }
        next = static_cast<float>(s + ((t - s) - length * std::floor((t - s) / length)));
        if (!events)
            return next;
        if (candidate >= e)
        {
            // With range 0 to 2, a step from 1.5 to 2.5 wraps to 0.5. The old pass began at 2.5 -
            // 0.5 - 2 = 0 and is fired up to the end; the new one begins at 2.
            const double passStart = t - (next - s) - length;
            if (fire(e, forward, s, passStart, false) && completed)
            {
                // Set by hand, since a search would start from the old sampling time, which is
                // still in place.
                m_EventCursor = 0;
                fire(next, forward, s, passStart + length, false);
            }
        }
        else
        {
            // The mirror case: from time 4.5 back to 3.5 in range 0 to 2, the sampling time wraps
            // to 1.5, and the pass being left began at 3.5 + 0.5 = 4.
            const double passStart = t + (e - next);
            if (fire(s, forward, s, passStart, false) && completed)
            {
                m_EventCursor = lastEvent;
                fire(next, forward, s, passStart - length, false);
            }
        }
        return next;
    default:
        break;
    }

    next = PingPong(static_cast<float>(t), s, length);
    if (!events)
        return next;
    const int oldSegment = PingPongSegment(oldTime, s, length);
    const int newSegment = PingPongSegment(t, s, length);
    // On odd passes the sampling time runs against playback: it falls when playing forward and
    // rises when playing backward.
    const bool increasing = forward != ((newSegment & 1) != 0);
    if (oldSegment == newSegment)
    {
        fire(next, increasing, s, t - (next - s), false);
        return next;
    }
    const std::vector<AnimationClip::AnimationEvent>& clipEvents = m_Clip->GetEvents();
    if (increasing)
    {
        // Down to the start, then up again.
        const double base = forward ? t - (next - s) : t + (next - s);
        if (fire(s, false, s, base, forward) && completed)
        {
            // An event exactly on the turning point was fired by the pass down to it, so the pass
            // up begins with the second event.
            m_EventCursor = !clipEvents.empty() && clipEvents.front().time == s ? 1 : 0;
            fire(next, true, s, base, !forward);
        }
    }
    else
    {
        const double base = forward ? t - (e - next) : t + (e - next);
        if (fire(e, true, e, base, !forward) && completed)
        {
            m_EventCursor = !clipEvents.empty() && clipEvents.back().time == e ? lastEvent - 1 : lastEvent;
            fire(next, false, e, base, forward);
        }
    }
    return next;
}

// Fires events from the cursor up to toTime. baseA is a sampling time and baseB the unwrapped time
// matching it; reversed says that one falls while the other rises. Both the search and the early
// break rely on events sorted by time. completed stays false when a callback changed the state,
// which keeps the caller from firing a second pass.
EventFiring AnimationState::FireEvents(float toTime, bool forward, Animation& owner, float baseA,
                                       double baseB, bool reversed, bool& completed)
{
    completed = false;
    if (m_Clip == nullptr)
        return EventFiring::kContinue;
    const float startSampling = m_SamplingTime;
    const bool wasPositive = m_SyncedSpeed > 0.0f;
    if (m_EventCursor == -1)
    {
        const std::vector<AnimationClip::AnimationEvent>& events = m_Clip->GetEvents();
        const SInt32 count = static_cast<SInt32>(events.size());
        m_EventCursor = -2;
        if (forward)
        {
            for (SInt32 i = 0; i < count && m_EventCursor == -2; ++i)
                if (events[i].time >= startSampling)
                    m_EventCursor = i;
        }
        else
        {
            for (SInt32 i = count - 1; i >= 0 && m_EventCursor == -2; --i)
                if (events[i].time <= startSampling)
                    m_EventCursor = i;
        }
    }
    // Clip and event count are read anew each round, because a callback can clear the clip through
    // ClipChangedCallback or change its events.
    while (m_Clip != nullptr && m_EventCursor >= 0 &&
           m_EventCursor < static_cast<SInt32>(m_Clip->GetEvents().size()))
    {
        const SInt32 fired = m_EventCursor;
        // A copy: the callback may change the clip's events or destroy the clip.
        AnimationClip::AnimationEvent event = m_Clip->GetEvents()[fired];
        // The cursor stays on this event, so the next step resumes here without a search.
        if (forward ? event.time > toTime : event.time < toTime)
            break;
        if (!DispatchAnimationEvent(event, *this, owner))
            return EventFiring::kOwnerDestroyed;
        if (m_EventCursor >= 0)
        {
            m_EventCursor += forward ? 1 : -1;
            continue;
        }
        // The cursor was reset by the callback. With the same direction, or a moved sampling time,
        // the position it left is kept as it is.
        if ((m_SyncedSpeed > 0.0f) == wasPositive || m_SamplingTime != startSampling)
            return EventFiring::kStateChanged;
        // The callback turned playback around at this event: continue from it
        // in the new direction without firing it again.
        const double offset = event.time - baseA;
        // For an event at 0.5 with baseA 0 and baseB 4 this gives 4.5, or 3.5 when reversed.
        m_Time = reversed ? baseB - offset : baseB + offset;
        m_SamplingTime = event.time;
        if (m_SyncedSpeed != 0.0f)
            m_EventCursor = forward ? fired - 1 : fired + 1;
        return EventFiring::kStateChanged;
    }
    completed = true;
    return EventFiring::kContinue;
}

void AnimationState::AddMixingTransform(Transform* transform, bool recursive)
{
    // A null transform is stored as ID 0. An entry already present keeps its old recursive value,
    // since emplace does not overwrite.
    m_MixingTransforms.emplace(transform != nullptr ? transform->GetInstanceID() : 0, recursive);
    m_PendingFlags = kPendingRebuildBindings;
}

// An empty set places no restriction. Plain entries compare IDs alone; recursive ones need the
// object itself to test ancestry, and match nothing when it does not resolve to a Transform.
bool AnimationState::ShouldMixTransform(Transform* transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    const SInt32 id = transform != nullptr ? transform->GetInstanceID() : 0;
    for (const auto& [mixID, recursive] : m_MixingTransforms)
    {
        if (!recursive)
        {
            if (mixID == id)
                return true;
            continue;
        }
        const Transform* mix = CastWithClassTest<Transform>(Object::GetOrLoadObjectByInstanceID(mixID));
        if (mix != nullptr && transform != nullptr && (transform == mix || transform->IsChildOf(mix)))
            return true;
    }
    return false;
}

// A null clip means the clip is going away, so the states drop their pointer to it. The cast
// requires that only AnimationState nodes are linked into this list.
void AnimationState::ClipChangedCallback(AnimationClip* clip, IntrusiveList& users)
{
    for (IntrusiveListNode& node : users)
    {
        AnimationState& state = *static_cast<ListNode<AnimationState>&>(node).GetData();
        state.m_PendingFlags |= kPendingRebuildBindings;
        if (clip != nullptr)
        {
            state.m_Range = clip->GetRange();
            state.SetFlag(kHasEvents, !clip->GetEvents().empty());
        }
        else
        {
            state.m_Flags &= ~kHasEvents;
            state.m_Clip = nullptr;
        }
    }
    // Done after the walk, which still steps through these nodes.
    if (clip == nullptr)
        users.Clear();
}
