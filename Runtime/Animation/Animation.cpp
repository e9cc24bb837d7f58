/*
 * Keeps a component's clip list and the playback states made from it. States are built lazily: the
 * first query runs BuildAnimationStates, and until then edits touch only the clip list. Later
 * edits change list and states together and set kPendingRebuildBindings in m_SamplingDirtyFlags so
 * that the curves get bound again. Whether the component is updated depends on its place in the
 * manager's list, which AddToManager decides from activity, enabling, visibility and states.
 * Visibility comes from the renderers below the object, each linked back to this component.
 */
#include "Runtime/Animation/Animation.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Serialize/Persistent/TransferUtility.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <limits>

namespace
{
// Stored with the references so that an inspector shows them as clips.
constexpr TransferMetaFlags kClipReferenceFlags = 0x800;

// Null when the reference leads to no clip; code that walks the clip list has to allow for such
// entries.
AnimationClip* ResolveClip(const PPtr<AnimationClip>& clip)
{
    return clip;
}

// The full SInt32 range without a loop frame is how a caller says "do not cut".
bool IsWholeClip(SInt32 firstFrame, SInt32 lastFrame, bool addLoopFrame)
{
    return !addLoopFrame && firstFrame == std::numeric_limits<SInt32>::min() &&
           lastFrame == std::numeric_limits<SInt32>::max();
}

// A copy of the clip under another name, cut to the frames when asked.
AnimationClip* MakeClipCopy(AnimationClip& clip, const std::string& name, SInt32 firstFrame, SInt32 lastFrame,
                            bool addLoopFrame)
{
    AnimationClip* copy = AnimationClip::CreateAtRunTime();
    // The rename and the cut come after the data copy and touch the copy alone; the source clip
    // keeps its name and frames.
    CopyObjectViaSerialization(clip, *copy);
    copy->SetName(name.c_str());
    if (!IsWholeClip(firstFrame, lastFrame, addLoopFrame))
        copy->ClipToFrameRange(firstFrame, lastFrame, addLoopFrame);
    return copy;
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS(Animation, kConcreteClass)

template <class TransferFunction> void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Animation, "m_Animation", kClipReferenceFlags);
    transfer.Transfer(m_Animations, "m_Animations", kClipReferenceFlags);
    transfer.TransferWithTypeString(m_WrapMode, "m_WrapMode", "int");
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", kClipReferenceFlags);
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Transfer(m_AnimateOnlyIfVisible, "m_AnimateOnlyIfVisible");
}

MIVRA_IMPLEMENT_SERIALIZE(Animation)

Animation::Animation(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

Animation::~Animation()
{
    // The renderers hold a bare pointer to this component, so their links go before it does;
    // InvalidateBindings likewise takes it off the notification manager's receivers.
    ClearCullingRenderers();
    ClearStates();
    InvalidateBindings();
}

void Animation::InitializeClass()
{
    AnimationClip::SetClipChangedHook(&AnimationState::ClipChangedCallback);
    // Data holding the first field name of a pair is read into the field with the second.
    RegisterFieldRename(kClassName, "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterFieldRename(kClassName, "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void Animation::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Without states there is nothing to set up yet; BuildAnimationStates does it when it makes
    // them.
    if (!m_States.empty())
        SetupCullingRenderers();
    const GameObject* gameObject = GetGameObject();
    // The mask 0xD lets through bits 1, 4 and 8, so a load whose mode is just 2 does not start
    // playback.
    if (m_PlayAutomatically && (mode & 0xD) != 0 && gameObject != nullptr && gameObject->IsActive() &&
        IsWorldPlaying())
        PlayDefaultAnimation(kPlayStopAll);
}

void Animation::Deactivate(int deactivationCode)
{
    Super::Deactivate(deactivationCode);
    // A level load leaves playback and bindings alone; other deactivations stop the clips and drop
    // the curves.
    if (deactivationCode == kDeactivateForLevelLoad)
        return;
    Stop();
    InvalidateBindings();
}

AnimationClip* Animation::GetClip() const
{
    return ResolveClip(m_Animation);
}

void Animation::SetClip(PPtr<AnimationClip> clip)
{
    m_Animation = clip;
    SetDirty();
}

// Lists the clip itself when it is wanted whole and under its own name; any other request lists a
// fresh copy. An entry of the same name is replaced in place, otherwise the clip goes to the end.
void Animation::AddClip(AnimationClip& clip, const std::string& name, SInt32 firstFrame, SInt32 lastFrame,
                        bool addLoopFrame)
{
    AnimationClip* added = &clip;
    if (!IsWholeClip(firstFrame, lastFrame, addLoopFrame) || name != clip.GetName())
        added = MakeClipCopy(clip, name, firstFrame, lastFrame, addLoopFrame);
    const auto sameName = std::find_if(m_Animations.begin(), m_Animations.end(),
                                       [&](const PPtr<AnimationClip>& entry)
                                       {
                                           const AnimationClip* resolved = ResolveClip(entry);
                                           return resolved != nullptr && name == resolved->GetName();
                                       });
    if (sameName != m_Animations.end())
        *sameName = PPtr<AnimationClip>(added);
    else
        m_Animations.push_back(PPtr<AnimationClip>(added));
    // With no states built, the list is enough: BuildAnimationStates will read the new entry from
    // it.
    if (m_States.empty())
        return;
    m_SamplingDirtyFlags |= kPendingRebuildBindings;
    const auto state = std::find_if(m_States.begin(), m_States.end(),
                                    [&](const AnimationState* s) { return s->GetName() == name; });
    // The old state is deleted, not retargeted, so its playback is lost, and the new one goes to
    // the end of m_States even where the list entry kept its place.
    if (state != m_States.end())
        DeleteState(*state);
    AppendNewState(*added, name);
}

void Animation::RemoveClip(AnimationClip& clip)
{
    const size_t before = m_Animations.size();
    std::erase_if(m_Animations,
                  [&](const PPtr<AnimationClip>& entry) { return ResolveClip(entry) == &clip; });
    // An unchanged size means the clip was not listed, and then states and bindings stay as they
    // are.
    if (m_Animations.size() == before)
        return;
    // Runs backwards because DeleteState erases from m_States; going forwards would skip the
    // element after each one deleted.
    for (size_t i = m_States.size(); i-- > 0;)
    {
        if (m_States[i]->GetClip() == &clip)
            DeleteState(m_States[i]);
    }
    m_SamplingDirtyFlags |= kPendingRebuildBindings;
}

// Works like RemoveClip but by name: list entries match on their clip's name, states on the
// state's own.
void Animation::RemoveClipNamed(const std::string& name)
{
    const size_t before = m_Animations.size();
    std::erase_if(m_Animations,
                  [&](const PPtr<AnimationClip>& entry)
                  {
                      const AnimationClip* resolved = ResolveClip(entry);
                      return resolved != nullptr && name == resolved->GetName();
                  });
    if (m_Animations.size() == before)
        return;
    for (size_t i = m_States.size(); i-- > 0;)
    {
        if (m_States[i]->GetName() == name)
            DeleteState(m_States[i]);
    }
    m_SamplingDirtyFlags |= kPendingRebuildBindings;
}

AnimationState* Animation::AppendNewState(AnimationClip& clip, const std::string& name)
{
    auto* state = new AnimationState();
    m_States.push_back(state);
    // A clip's own wrap mode wins; 0 means it has none. A clip with 0 in a component set to 2
    // plays with 2, while a clip with 1 keeps 1.
    const SInt32 wrapMode = clip.GetWrapMode() != 0 ? clip.GetWrapMode() : m_WrapMode;
    state->Init(name, &clip, CurrentAnimationTime(), wrapMode, false);
    return state;
}

// Takes the state out of everything here that can point to it, then disposes of it. The parameter
// is a copy of the pointer, so callers may pass an element of m_States itself.
void Animation::DeleteState(AnimationState* state)
{
    std::erase(m_States, state);
    // A queued record never outlives its copy.
    std::erase_if(m_Queued, [state](const QueuedAnimation& queued) { return queued.state == state; });
    // The active list is emptied whole instead of searched, so no entry in it can still point to
    // the state.
    std::fill(std::begin(m_ActiveStates), std::end(m_ActiveStates), nullptr);
    m_ActiveStateCount = 0;
    DisposeAnimationState(state);
}

void Animation::ClearStates()
{
    while (!m_States.empty())
        DeleteState(m_States.back());
}

// Does nothing once there are states, so each query can call it first. If no reference resolves to
// a clip, m_States stays empty and the next call tries again.
void Animation::BuildAnimationStates()
{
    if (!m_States.empty() || m_Animations.empty())
        return;
    m_States.reserve(m_Animations.size());
    for (const PPtr<AnimationClip>& entry : m_Animations)
    {
        if (AnimationClip* clip = ResolveClip(entry))
            AppendNewState(*clip, clip->GetName());
    }
    // Culling comes before AddToManager, which reads the visibility found here.
    SetupCullingRenderers();
    m_SamplingDirtyFlags |= kPendingRebuildBindings;
    AddToManager();
}

AnimationState* Animation::GetState(const std::string& name)
{
    BuildAnimationStates();
    const auto found = std::find_if(m_States.begin(), m_States.end(),
                                    [&](const AnimationState* s) { return s->GetName() == name; });
    return found != m_States.end() ? *found : nullptr;
}

// When several states play the same clip under different names, the earliest in m_States is
// returned.
AnimationState* Animation::GetStateByClip(const AnimationClip* clip)
{
    BuildAnimationStates();
    const auto found = std::find_if(m_States.begin(), m_States.end(),
                                    [&](const AnimationState* s) { return s->GetClip() == clip; });
    return found != m_States.end() ? *found : nullptr;
}

// The pointer is compared, never read through, so one from another component simply gives null.
AnimationState* Animation::ValidateState(AnimationState* state)
{
    BuildAnimationStates();
    return std::find(m_States.begin(), m_States.end(), state) != m_States.end() ? state : nullptr;
}

int Animation::GetStateCount()
{
    BuildAnimationStates();
    return static_cast<int>(m_States.size());
}

// Indices hold only until the clips change: AddClip and RemoveClip delete states, and the later
// ones move down.
AnimationState* Animation::GetStateAtIndex(int index)
{
    BuildAnimationStates();
    return index >= 0 && index < static_cast<int>(m_States.size()) ? m_States[index] : nullptr;
}

void Animation::SetWrapMode(SInt32 mode)
{
    m_WrapMode = mode;
    // Overrides every present state, including those that took their mode from the clip; states
    // made later prefer the clip's own again.
    for (AnimationState* state : m_States)
        state->SetWrapMode(mode);
    SetDirty();
}

void Animation::SetPlayAutomatically(bool play)
{
    m_PlayAutomatically = play;
    SetDirty();
}

void Animation::InvalidateBindings()
{
    // No bound curves means nothing to undo, so repeated calls are cheap and leave the flags
    // alone.
    if (m_BoundCurves.empty())
        return;
    if (NotificationManager* notifications = GetNotificationManager())
        notifications->RemoveReceiver(kDestroyedComponent, this);
    m_BoundCurves.clear();
    m_SamplingDirtyFlags |= kPendingRebuildBindings;
}

// Drops all the curves, not just those of the destroyed object; the pending flag then has them
// bound again without it. The cast relies on every receiver registered with this callback being an
// Animation.
void Animation::OnBoundObjectDestroyed(Object* /*sender*/, Object* receiver)
{
    static_cast<Animation*>(receiver)->InvalidateBindings();
}

void Animation::TakePendingFlags()
{
    // Joined with OR, so work already pending on the component is kept.
    for (AnimationState* state : m_States)
        m_SamplingDirtyFlags |= state->TakePendingFlags();
}

// The manager and culling.

void Animation::AddToManager()
{
    // Unlinking first makes each call a fresh decision: whichever test fails below, the component
    // is left out of the list.
    m_ManagerNode.Unlink();
    AnimationManager* manager = GetAnimationManager();
    const GameObject* gameObject = GetGameObject();
    if (manager == nullptr || gameObject == nullptr || !gameObject->IsActive())
        return;
    // These tests count only while the world plays; otherwise an active object is listed even if
    // disabled, unseen or without states. In play, an unseen component stays out only if it
    // animates only when visible.
    if (IsWorldPlaying() && (!GetEnabled() || (!m_Visible && m_AnimateOnlyIfVisible) || m_States.empty()))
        return;
    manager->AddAnimation(*this, IsWorldPlaying() && m_AnimatePhysics);
}

void Animation::RemoveFromManager()
{
    m_ManagerNode.Unlink();
}

void Animation::SetAnimatePhysics(bool animatePhysics)
{
    m_AnimatePhysics = animatePhysics;
    SetDirty();
    // A component outside the list needs nothing now, since AddToManager reads the new value when
    // it lists it.
    if (m_ManagerNode.IsInList())
    {
        if (AnimationManager* manager = GetAnimationManager())
            manager->AddAnimation(*this, animatePhysics);
    }
}

void Animation::SetAnimateOnlyIfVisible(bool onlyIfVisible)
{
    m_AnimateOnlyIfVisible = onlyIfVisible;
    if (!m_States.empty())
        SetupCullingRenderers();
    SetDirty();
}

void Animation::SetupCullingRenderers()
{
    // Its own links must go first, or the walk would take them for another component's and report
    // a conflict.
    ClearCullingRenderers();
    if (!m_AnimateOnlyIfVisible)
        return;
    if (Transform* transform =
            GetGameObject() != nullptr ? GetGameObject()->QueryComponent<Transform>() : nullptr)
        CollectCullingRenderers(*transform);
    // Still set only if the walk met no renderer linked elsewhere; CollectCullingRenderers clears
    // the flag to signal that.
    if (m_AnimateOnlyIfVisible)
    {
        CheckRendererVisibility();
        return;
    }
    // Undoes the links made before or after the conflict was met, leaving the other component's
    // renderers alone. AddToManager then lists this one without the visibility test.
    ClearCullingRenderers();
    MIVRA_REPORT(
        FormatString("Multiple visibility culling animations in the same hierarchy, animation culling "
                     "for animation component in %s will be turned off.",
                     GetName()),
        kLogModeLog, GetInstanceID());
    AddToManager();
}

// Links the renderers of the object and everything below it, depth first. A conflict ends only its
// own branch; siblings are still walked and may still be linked, which is why the caller clears up
// afterwards.
void Animation::CollectCullingRenderers(Transform& transform)
{
    GameObject* gameObject = transform.GetGameObject();
    if (auto* renderer = gameObject != nullptr
                             ? static_cast<Renderer*>(gameObject->FindComponentOfClass(Renderer::kClassID))
                             : nullptr)
    {
        if (renderer->GetAnimationLink() != nullptr)
        {
            m_AnimateOnlyIfVisible = false;
            return;
        }
        m_CullingRenderers.push_back(renderer);
        renderer->SetAnimationLink(this);
    }
    for (int i = 0; i < transform.GetChildCount(); ++i)
    {
        if (Transform* child = transform.GetChild(i))
            CollectCullingRenderers(*child);
    }
}

void Animation::ClearCullingRenderers()
{
    for (Renderer* renderer : m_CullingRenderers)
        renderer->SetAnimationLink(nullptr);
    m_CullingRenderers.clear();
}

void Animation::CheckRendererVisibility()
{
    // With no renderers any_of gives false, so an empty hierarchy counts as unseen.
    const bool visible = std::any_of(m_CullingRenderers.begin(), m_CullingRenderers.end(),
                                     [](const Renderer* renderer) { return renderer->IsVisible(); });
    SetVisibleRenderers(visible);
}

void Animation::SetVisibleRenderers(bool visible)
{
    m_Visible = visible;
    if (!IsWorldPlaying())
        return;
    // Read before AddToManager, which unlinks the node and would hide whether it had been listed.
    const bool wasListed = m_ManagerNode.IsInList();
    AddToManager();
    // The first update after being culled covers all the time it was away.
    if (m_ManagerNode.IsInList() && !wasListed)
        UpdateAnimation(CurrentAnimationTime());
}

void Animation::RemoveContainedRenderer(Renderer* renderer)
{
    // Order in the list has no meaning, so the last entry fills the gap. The renderer's own link
    // is not touched here.
    const auto found = std::find(m_CullingRenderers.begin(), m_CullingRenderers.end(), renderer);
    if (found == m_CullingRenderers.end())
        return;
    *found = m_CullingRenderers.back();
    m_CullingRenderers.pop_back();
}
