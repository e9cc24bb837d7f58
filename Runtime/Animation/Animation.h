#pragma once
// The component that plays animation clips on its game object and the
// children: a default clip, a list of clips and, once something asks for
// them, one AnimationState per clip. Scripts play, cross-fade, blend, queue
// and stop states by name; the AnimationManager advances the playing
// components and sampling writes the blended states into the bound
// transforms, materials and script fields.

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/CurveBinding.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/RendererAnimationLink.h"

#include <string>
#include <vector>

class AnimationClip;
class Renderer;
class Transform;
// How sampling blends and writes one bound curve.
enum class BlendWay : UInt8;

enum AnimationPlayMode
{
    kPlayStopSameLayer = 0,
    kPlayQueued = 1,
    // Every mode with this bit set stops the states of all layers.
    kPlayStopAll = 4,
};

enum AnimationQueueMode
{
    kQueueCompleteOthers = 0,
    kQueuePlayNow = 2,
};

class Animation : public Behaviour, public RendererAnimationLink
{
    MIVRA_DECLARE_OBJECT_CLASS(Animation, Behaviour, 111)
    MIVRA_DECLARE_SERIALIZE()

    using AnimationClips = std::vector<PPtr<AnimationClip>>;
    // The most blend-mode states a pass blends through the state masks.
    static constexpr int kMaxActiveStates = 32;

    Animation(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Animation() override;

    // Installs the clip-changed hook and the renames of older field names.
    static void InitializeClass();
    static void CleanupClass() {}

    void OnAfterLoad(int mode) override;
    void Deactivate(int deactivationCode) override;

    // The clip list. AddClip takes the whole clip for the extreme frame range.
    void AddClip(AnimationClip& clip, const std::string& name, SInt32 firstFrame, SInt32 lastFrame,
                 bool addLoopFrame);
    void RemoveClip(AnimationClip& clip);
    void RemoveClipNamed(const std::string& name);
    int GetClipCount() const { return static_cast<int>(m_Animations.size()); }
    AnimationClip* GetClip() const;
    void SetClip(PPtr<AnimationClip> clip);

    // The states, built on first demand.
    void BuildAnimationStates();
    AnimationState* GetState(const std::string& name);
    AnimationState* GetStateByClip(const AnimationClip* clip);
    AnimationState* ValidateState(AnimationState* state);
    int GetStateCount();
    // Null outside [0, count).
    AnimationState* GetStateAtIndex(int index);

    SInt32 GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(SInt32 mode);
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool play);
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool animatePhysics);
    bool GetAnimateOnlyIfVisible() const { return m_AnimateOnlyIfVisible; }
    void SetAnimateOnlyIfVisible(bool onlyIfVisible);

    // Playback. Starting a state only sets its enabled flag, weight or fade;
    // the manager's update moves time and samples.
    bool Play(const std::string& name, SInt32 playMode);
    void CrossFade(const std::string& name, float fadeLength, SInt32 playMode);
    void Blend(const std::string& name, float targetWeight, float fadeLength);
    // The queued copy; null when the name matches no state.
    AnimationState* QueueCrossFade(const std::string& name, float fadeLength, SInt32 queueMode,
                                   SInt32 playMode);
    bool PlayDefaultAnimation(SInt32 playMode);
    void Stop();
    void StopNamed(const std::string& name);
    void Rewind();
    void RewindNamed(const std::string& name);
    bool IsPlaying() const;
    bool IsPlayingNamed(const std::string& name);
    bool IsLayerPlaying(SInt32 layer) const;
    // Applies the states at their current times.
    void Sample();
    void SyncLayer(SInt32 layer);

    // One update of the manager: times, events, fades, the queue, then sampling.
    void UpdateAnimation(double time);
    ListNode<Animation>& GetManagerNode() { return m_ManagerNode; }

    // Culling renderers tell their animation.
    void SetVisibleRenderers(bool visible) override;
    void CheckRendererVisibility() override;
    void RemoveContainedRenderer(Renderer* renderer) override;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    struct QueuedAnimation
    {
        SInt32 playMode;
        SInt32 queueMode;
        float fadeLength;
        AnimationState* state;
    };

    void CrossFadeState(AnimationState& state, float fadeLength, SInt32 playMode, bool removeQueued);
    void BlendState(AnimationState& state, float targetWeight, float fadeLength);
    AnimationState* QueueCrossFadeState(AnimationState& state, float fadeLength, SInt32 queueMode,
                                        SInt32 playMode);
    AnimationState* CloneQueuedState(AnimationState& state);
    // True when a queued record started.
    bool AdvanceQueue();
    void SyncLayerTime(SInt32 layer);
    void ReportStateNotFound(const std::string& name) const;
    void ReportStateNotAttached(const AnimationState& state) const;

    AnimationState* AppendNewState(AnimationClip& clip, const std::string& name);
    void DeleteState(AnimationState* state);
    void ClearStates();
    void InvalidateBindings();
    static void OnBoundObjectDestroyed(Object* sender, Object* receiver);
    void TakePendingFlags();

    // Sampling and blending.
    void SampleAndApplyStates();
    void RebuildBindings();
    void SortStates();
    bool UpdateActiveStateMasks();
    void BlendMaskedStates();
    void BlendAllStates();
    void ApplyAdditiveStates();

    void SetupCullingRenderers();
    void CollectCullingRenderers(Transform& transform);
    void ClearCullingRenderers();

    // Consecutive bound curves that the same active states drive and that
    // are blended and written one way, a chunk at most; found whenever the
    // state masks are written, so that the blend tests nothing per target.
    struct BlendRun
    {
        UInt32 begin;
        UInt32 end;
        UInt32 stateMask;
        BlendWay way;
    };

    // What every frame's update reads comes first, on as few cache lines as
    // it fits: the manager updates hundreds of animations a frame.
    SInt32 m_WrapMode = kWrapDefault;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    bool m_Visible = false;
    bool m_AnimateOnlyIfVisible = false;
    std::vector<Transform*> m_AnimatedRoots;
    UInt32 m_TransformChannelMask = 0;
    UInt32 m_SamplingDirtyFlags = 0;
    std::vector<BoundCurve> m_BoundCurves;
    std::vector<AnimationState*> m_States;
    std::vector<BlendRun> m_BlendRuns;
    // The bound curves' addresses alone, the part of them that the blend of
    // rotations and positions reads.
    std::vector<void*> m_BlendTargets;
    ListNode<Animation> m_ManagerNode{this};
    std::vector<SInt32> m_SyncedLayers;
    std::vector<QueuedAnimation> m_Queued;
    SInt32 m_ActiveStateCount = 0;
    AnimationState* m_ActiveStates[kMaxActiveStates] = {};
    std::vector<Renderer*> m_CullingRenderers;
    PPtr<AnimationClip> m_Animation;
    AnimationClips m_Animations;
};
