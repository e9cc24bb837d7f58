#pragma once
// The playing state of one clip inside one Animation: time, speed, weight and
// its fade, layer, wrap mode, and the event that fires next. It keeps two
// clocks: the unwrapped time that speed advances, and the sampling time, the
// time mapped into the clip's range by the wrap mode.

#include "Runtime/Animation/CurveTable.h"
#include "Runtime/BaseClasses/ScriptingHooks.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/IntrusiveList.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Animation;
class AnimationClip;
class AnimationState;
class Transform;

// The time manager's current time, which states are advanced to; 0 without one.
double CurrentAnimationTime();

enum AnimationWrapMode
{
    kWrapDefault = 0,
    kWrapOnce = 1,
    kWrapLoop = 2,
    kWrapPingPong = 4,
    kWrapClampForever = 8,
};

enum AnimationBlendMode
{
    kBlendModeBlend = 0,
    kBlendModeAdditive = 1,
};

// What a state asks of its animation at the next sample.
enum AnimationPendingFlags
{
    kPendingRebuildBindings = 1,
    kPendingResortStates = 2,
};

// The state's fired event reached the scripts; the callback may have moved
// the state, or destroyed the animation with the state.
enum class EventFiring
{
    kContinue,
    kStateChanged,
    kOwnerDestroyed,
};

// Aligned so that what a frame reads of it (the fields up to the clip) takes
// two cache lines.
class alignas(64) AnimationState
{
public:
    // The managed twin's handle comes first, as the script binding expects.
    ScriptingHandle m_ManagedHandle = 0;

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const std::string& name, AnimationClip* clip, double globalTime, SInt32 wrapMode,
              bool queuedCopy);

    void SetTime(float time);
    void SetWrapMode(SInt32 mode);
    void SetSpeed(float speed);
    // Enabling records the current game time, so the time spent disabled
    // is not played.
    void SetEnabled(bool enabled);
    void SetWeightTarget(float target, float length, bool stopWhenFaded);
    void SetWeightImmediate(float weight, bool stopWhenFaded);
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }
    void Stop();

    // Advances time, events and fades; true when a stopping fade ended here.
    // Sets ownerDestroyed, and touches nothing more, when an event callback
    // destroyed the animation.
    bool UpdateTime(double globalTime, Animation& owner, bool& ownerDestroyed);

    void AddMixingTransform(Transform* transform, bool recursive);
    bool ShouldMixTransform(Transform* transform) const;

    // The table, shared with the states bound alike; null without a clip.
    void SetCurveArray(std::shared_ptr<const CurveTable> curves) { m_Curves = std::move(curves); }
    // Borrows the other state's array until the next rebuild.
    void ShareCurveArray(const AnimationState& other) { m_Curves = other.m_Curves; }
    void* GetCurve(size_t index) const
    {
        return m_Curves != nullptr && index < m_Curves->curves.size() ? m_Curves->curves[index] : nullptr;
    }
    // Null without an array; one entry per bound curve of the owner.
    void* const* GetCurveArray() const { return m_Curves != nullptr ? m_Curves->curves.data() : nullptr; }
    // The records of the array's curves, beside it.
    const std::uint32_t* GetRecordArray() const
    {
        return m_Curves != nullptr ? m_Curves->records.data() : nullptr;
    }

    // The clip-changed hook of every clip.
    static void ClipChangedCallback(AnimationClip* clip, IntrusiveList& users);

    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    float GetSamplingTime() const { return m_SamplingTime; }
    void SetSamplingTime(float time) { m_SamplingTime = time; }
    double GetTime() const { return m_Time; }
    SInt32 GetLayer() const { return m_Layer; }
    void SetLayer(SInt32 layer)
    {
        m_Layer = layer;
        m_PendingFlags |= kPendingResortStates;
    }
    float GetSpeed() const { return m_Speed; }
    float GetSyncedSpeed() const { return m_SyncedSpeed; }
    void SetSyncedSpeed(float speed) { m_SyncedSpeed = speed; }
    // Writes both speeds without the event cursor reset of SetSpeed.
    void SetNormalizedSpeed(float speed)
    {
        m_Speed = speed * GetLength();
        m_SyncedSpeed = m_Speed;
    }
    SInt32 GetWrapMode() const { return m_WrapMode; }
    SInt32 GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(SInt32 mode) { m_BlendMode = mode; }
    // What scripts see as the length: the end of the range.
    float GetLength() const { return m_Range.second; }
    AnimationClip* GetClip() const { return m_Clip; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    const std::string& GetParentName() const { return m_ParentName; }
    void SetParentName(const std::string& name) { m_ParentName = name; }
    float GetStopSamplingTime() const { return m_StopSamplingTime; }
    void SetStopSamplingTime(float time) { m_StopSamplingTime = time; }
    float GetSavedWeight() const { return m_SavedWeight; }
    void SetSavedWeight(float weight) { m_SavedWeight = weight; }

    bool IsEnabled() const { return (m_Flags & kEnabled) != 0; }
    void SetEnabledFlag(bool enabled) { SetFlag(kEnabled, enabled); }
    bool IsFading() const { return (m_Flags & kFading) != 0; }
    bool IsAutoDestroy() const { return (m_Flags & kAutoDestroy) != 0; }
    void SetAutoDestroy() { m_Flags |= kAutoDestroy; }
    bool IsDestroyPending() const { return (m_Flags & kDestroyPending) != 0; }
    void SetDestroyPending() { m_Flags |= kDestroyPending; }
    bool IsQueuedCopy() const { return (m_Flags & kQueuedCopy) != 0; }
    // Has a clip, is enabled and weighs enough to change anything.
    bool IsContributing() const { return m_Clip != nullptr && IsEnabled() && m_Weight > 0.0001f; }

    // The flags asked of the animation since the last call.
    UInt32 TakePendingFlags()
    {
        const UInt32 flags = m_PendingFlags;
        m_PendingFlags = 0;
        return flags;
    }
    void ClearPendingFlags() { m_PendingFlags = 0; }

private:
    enum Flags
    {
        kFading = 0x1,
        kEnabled = 0x2,
        kStopWhenFaded = 0x4,
        kAutoDestroy = 0x8,
        kFadeOutStarted = 0x20,
        kDestroyPending = 0x40,
        kHasEvents = 0x80,
        kQueuedCopy = 0x100,
    };
    void SetFlag(UInt32 flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
    void UpdateStopTime();

    // The new sampling time, firing the events passed on the way.
    float AdvanceSamplingTime(float delta, Animation& owner, EventFiring& firing);
    EventFiring FireEvents(float toTime, bool forward, Animation& owner, float baseA, double baseB,
                           bool reversed, bool& completed);

    std::shared_ptr<const CurveTable> m_Curves;
    float m_Weight = 0.0f;
    float m_SamplingTime = 0.0f;
    double m_Time = 0.0;
    double m_LastGlobalTime = 0.0;
    SInt32 m_Layer = 0;
    float m_Speed = 1.0f;
    float m_SyncedSpeed = 1.0f;
    float m_StopTime = 0.0f;
    float m_FadeOutLength = 0.0f;
    float m_FadeTarget = 0.0f;
    UInt32 m_Flags = 0;
    // -1: to be searched; -2: no event ahead in the current direction.
    SInt32 m_EventCursor = -1;
    UInt32 m_PendingFlags = 0;
    SInt32 m_WrapMode = kWrapDefault;
    SInt32 m_BlendMode = kBlendModeBlend;
    float m_FadeSpeed = 0.0f;
    float m_StopSamplingTime = 0.0f;
    float m_SavedWeight = 0.0f;
    std::pair<float, float> m_Range{0.0f, 0.0f};
    AnimationClip* m_Clip = nullptr;
    ListNode<AnimationState> m_ClipUserNode{this};
    std::string m_Name;
    std::string m_ParentName;
    // Transform instance IDs, with whether their children are mixed too.
    std::map<SInt32, bool> m_MixingTransforms;
};
