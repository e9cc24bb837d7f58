#include "Runtime/BaseClasses/Transform.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <utility>

namespace
{
constexpr float kScaleKindEpsilon = 0.0001f;
// Scale components at most this large in magnitude count as zero when inverted.
constexpr float kInverseScaleEpsilon = 0.00001f;
constexpr float kAxisEpsilon = 0.00001f;
// One float step off the nearest values of 180/pi and pi/180, as stored
// angles expect.
constexpr float kRadiansToDegrees = 57.2957763671875f;
constexpr float kDegreesToRadians = 0.01745329424738884f;
constexpr int kMaxPathNesting = 2000;
// Deeper than this, destroying a hierarchy hands subtrees to the outermost
// destruction instead of recursing, so that no depth overflows the stack.
constexpr int kMaxNestedDestruction = 64;
// The parent reference is hidden and, when cloning, cleared unless the parent
// is copied too (kClearUnmappedReferenceMask), so a copied child is a root.
constexpr TransferMetaFlags kParentReferenceMetaFlags = 0x10081;
// Bit 0 of an after-load mode: the object was just read from a file; bit 3:
// it is a copy whose whole copied hierarchy wakes with it.
constexpr int kAfterLoadFromFile = 1;
constexpr int kAfterLoadWholeHierarchy = 8;
constexpr const char* kTransformReportFile = "Runtime/Graphics/Transform";
constexpr int kUnloadableChildLine = 1164;
constexpr int kForeignChildLine = 1186;
// No real subtree holds more transforms than exist, so a walk that gets
// further is going round a child list that the load repairs have not reached
// yet (a loop, or one child listed many times in nested lists).
std::atomic<std::size_t> g_LiveTransforms = 0;

// Short walks stay on the caller's stack; deep hierarchies spill to the heap.
template <class T, std::size_t kInline> class WalkStack
{
public:
    void Push(const T& value)
    {
        if (m_Size < kInline)
            m_Inline[m_Size] = value;
        else
            m_Spill.push_back(value);
        ++m_Size;
    }
    T& Top() { return m_Size <= kInline ? m_Inline[m_Size - 1] : m_Spill.back(); }
    void Pop()
    {
        if (m_Size > kInline)
            m_Spill.pop_back();
        --m_Size;
    }
    bool IsEmpty() const { return m_Size == 0; }
    std::size_t Size() const { return m_Size; }
    // Drops entries down to the size.
    void Resize(std::size_t size)
    {
        while (m_Size > size)
            Pop();
    }
    // Whether an entry from the position on equals the value.
    bool Contains(const T& value, std::size_t from) const
    {
        bool found = false;
        ForEach([&](const T& entry, std::size_t depth)
                { found = found || (depth >= from && entry == value); });
        return found;
    }
    // Bottom first, with each entry's depth.
    template <class Function> void ForEach(Function&& function) const
    {
        for (std::size_t depth = 0; depth < m_Size; ++depth)
            function(depth < kInline ? m_Inline[depth] : m_Spill[depth - kInline], depth);
    }

private:
    std::array<T, kInline> m_Inline;
    std::vector<T> m_Spill;
    std::size_t m_Size = 0;
};

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinite(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

bool IsFinite(const Matrix3x3f& m)
{
    for (float element : m.m_Data)
    {
        if (!std::isfinite(element))
            return false;
    }
    return true;
}

Matrix3x3f RotationAndScaleMatrix(const Quaternionf& rotation, const Vector3f& scale)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(rotation, m);
    m.ScaleColumns(scale);
    return m;
}

float InverseScale(float s)
{
    return std::fabs(s) > kInverseScaleEpsilon ? 1.0f / s : 0.0f;
}

Quaternionf AxisAngleQuaternion(const Vector3f& axis, float radians)
{
    const float s = std::sin(radians * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(radians * 0.5f));
}

float SnapToInteger(float v)
{
    const float magnitude = std::fabs(v);
    if (magnitude >= 16777216.0f)
        return v;
    if (magnitude < 1.0f / 8388608.0f)
        return std::copysign(0.0f, v);
    const float whole = std::trunc(magnitude);
    const float fraction = magnitude - whole;
    if (fraction < 0.00001f)
        return std::copysign(whole, v);
    if (fraction > 0.99999f)
        return std::copysign(whole + 1.0f, v);
    return v;
}

// Game objects whose destruction was handed up by a deep destruction, by
// instance ID, so that one destroyed meanwhile is not destroyed twice.
std::vector<int>& DeferredDestructions()
{
    static std::vector<int> instanceIDs;
    return instanceIDs;
}
int g_DestructionNesting = 0;

const CachedPPtr<Transform>& ChildReference(const CachedPPtr<Transform>& entry)
{
    return entry;
}

// The first transform in the component list that names the game object back:
// a list not repaired yet may name another game object's transform first.
Transform* OwnTransformOf(GameObject& gameObject)
{
    const GameObject::ComponentContainer& components = gameObject.GetComponentContainerInternal();
    for (std::size_t index = 0; index < components.size(); ++index)
    {
        if (!Object::IsDerivedFromClassID(components[index].classID, Transform::kClassID))
            continue;
        auto* transform =
            CastWithClassTest<Transform>(gameObject.GetComponentAtIndex(static_cast<int>(index)));
        if (transform != nullptr && transform->GetGameObject() == &gameObject)
            return transform;
    }
    return nullptr;
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS(Transform, kConcreteClass)

Transform::Transform(BaseAllocator* allocator, ObjectCreationMode mode)
    : Component(allocator, mode), m_Children(AllocatorAdapter<CachedPPtr<Transform>>(allocator))
{
    g_LiveTransforms.fetch_add(1, std::memory_order_relaxed);
}

Transform::~Transform()
{
    g_LiveTransforms.fetch_sub(1, std::memory_order_relaxed);
    // A persistent transform is unloaded on its own by the persistent manager.
    if (IsPersistent())
        return;
    DestroyChildren();
    RemoveFromParent();
}

void Transform::CollectDestroyedAlong(std::vector<Object*>& objects)
{
    if (IsPersistent())
        return;
    for (std::size_t index = 0; index < m_Children.size(); ++index)
    {
        // Loaded, so that it goes too, but not kept in the entry: in a list
        // that was never repaired, a child that names another parent may be
        // destroyed first, and the entry would be left pointing at it.
        Transform* child = m_Children[index].ResolveWithoutKeeping();
        if (child == nullptr || !child->NamesAsParent(*this))
            continue;
        GameObject* gameObject = child->GetGameObject();
        objects.push_back(gameObject != nullptr ? static_cast<Object*>(gameObject) : child);
    }
}

void Transform::DestroyChildren()
{
    ++g_DestructionNesting;
    // In a list that was never repaired, destroying one child may destroy
    // another that the list names: the entries are held as instance IDs and
    // looked up.
    for (CachedPPtr<Transform>& entry : m_Children)
        entry.SetInstanceID(entry.GetInstanceID());
    while (!m_Children.empty())
    {
        auto* child =
            CastWithClassTest<Transform>(Object::LookupInstanceIDNoLock(m_Children.back().GetInstanceID()));
        // Such a list may also name a missing transform or one that belongs
        // to another parent.
        if (child == nullptr || !child->NamesAsParent(*this))
        {
            m_Children.pop_back();
            continue;
        }
        GameObject* gameObject = child->GetGameObject();
        Object* target = gameObject != nullptr ? static_cast<Object*>(gameObject) : child;
        if (g_DestructionNesting > kMaxNestedDestruction)
        {
            m_Children.pop_back();
            child->m_Father = nullptr;
            DeferredDestructions().push_back(target->GetInstanceID());
            continue;
        }
        const int childID = child->GetInstanceID();
        // The caller of this destruction holds the global object lock.
        DestroyObjectNoLock(target);
        // A persistent game object keeps its components, and a persistent
        // transform its place in the list: neither may be left pointing here.
        // Its entry, when still there, finds no child or one without a
        // parent on the next turn.
        if (Object::LookupInstanceIDNoLock(childID) == child)
            child->m_Father = nullptr;
    }
    if (g_DestructionNesting == 1)
    {
        std::vector<int>& deferred = DeferredDestructions();
        while (!deferred.empty())
        {
            const int instanceID = deferred.back();
            deferred.pop_back();
            DestroyObjectNoLock(Object::LookupInstanceIDNoLock(instanceID));
        }
    }
    --g_DestructionNesting;
}

template <class TransferFunction> void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LocalRotation, "m_LocalRotation");
    transfer.Transfer(m_LocalPosition, "m_LocalPosition");
    transfer.Transfer(m_LocalScale, "m_LocalScale");
    transfer.Transfer(m_Children, "m_Children", kHierarchyReferenceMetaFlags);
    transfer.Transfer(m_Father, "m_Father", kParentReferenceMetaFlags);
    RecalculateScaleKind();
}

MIVRA_IMPLEMENT_SERIALIZE(Transform)

void Transform::CheckConsistency()
{
    Super::CheckConsistency();
    DetachIfNotTheGameObjectsTransform();
    for (float* value :
         {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w, &m_LocalPosition.x,
          &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x, &m_LocalScale.y, &m_LocalScale.z})
    {
        if (!std::isfinite(*value))
            *value = 0.0f;
    }
    m_LocalRotation = NormalizeQuaternionSafe(m_LocalRotation);
    RecalculateScaleKind();

    // Every walk up the parents assumes that the chain ends.
    if (IsOnParentCycle())
    {
        ErrorStringWithInstanceID(
            FormatString("CheckConsistency: The parents of transform \"%s\" lead back to "
                         "it; it becomes a root",
                         GetName()),
            GetInstanceID());
        RemoveFromParent();
        m_Father = nullptr;
    }
    if (Transform* parent = GetParent();
        parent != nullptr && parent->FindChild(this) == parent->GetChildCount())
        parent->m_Children.push_back(this);
    RemoveUnusableChildren();
}

void Transform::DetachIfNotTheGameObjectsTransform()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || OwnTransformOf(*gameObject) == this)
        return;
    // Destroying one transform's children could otherwise destroy the game
    // object that the other is being destroyed with.
    ErrorStringWithInstanceID(
        FormatString("CheckConsistency: Game object \"%s\" has more than one transform; "
                     "the later one is removed",
                     gameObject->GetName()),
        GetInstanceID());
    std::erase_if(gameObject->GetComponentContainerInternal(), [this](const ComponentPair& pair)
                  { return pair.component.GetInstanceID() == GetInstanceID(); });
    LinkGameObject(nullptr);
}

bool Transform::IsOnParentCycle() const
{
    // The runner takes two steps for each of the walker's, so a loop above
    // this transform that does not pass through it also ends the walk.
    const Transform* walker = this;
    const Transform* runner = this;
    while (true)
    {
        for (int step = 0; step < 2; ++step)
        {
            runner = runner->GetParent();
            if (runner == nullptr)
                return false;
            if (runner == this)
                return true;
        }
        walker = walker->GetParent();
        if (walker == runner)
            return false;
    }
}

void Transform::LoadChildrenAndTheirParents()
{
    // Loading a child (or the parent it names) runs their repairs, which may
    // add to or take from this list: the walk goes over a copy of the instance
    // IDs, and the removals afterwards load nothing more.
    std::vector<int> instanceIDs;
    instanceIDs.reserve(m_Children.size());
    for (const CachedPPtr<Transform>& entry : m_Children)
        instanceIDs.push_back(entry.GetInstanceID());
    for (std::size_t i = 0; i < instanceIDs.size(); ++i)
    {
        if (Transform* child = ResolveEntryByID(m_Children, i, instanceIDs[i], ChildReference))
            child->GetParent();
    }
}

void Transform::RemoveUnusableChildren()
{
    LoadChildrenAndTheirParents();
    for (std::size_t index = 0; index < m_Children.size();)
    {
        Transform* child = GetChild(static_cast<int>(index));
        if (child == nullptr)
        {
            ReportLogMessage("CheckConsistency: Transform child can't be loaded", 0, kTransformReportFile,
                             kUnloadableChildLine, kLogModeError, GetInstanceID(), 0);
        }
        else if (child->GetParent() != this)
        {
            ReportLogMessage("CheckConsistency: Transform child has another parent", 0, kTransformReportFile,
                             kForeignChildLine, kLogModeError, child->GetInstanceID(), 0);
        }
        else if (FindChild(child) < static_cast<int>(index))
        {
            // Destroying this transform would destroy the child twice.
            ErrorStringWithInstanceID("CheckConsistency: Transform child is listed twice",
                                      child->GetInstanceID());
        }
        else
        {
            ++index;
            continue;
        }
        m_Children.erase(m_Children.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

void Transform::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Each copy of a hierarchy woken whole clears and tells only itself:
    // telling every subtree made a deep chain's wake quadratic, and each
    // listener heard once a copied ancestor.
    if ((mode & kAfterLoadWholeHierarchy) != 0)
    {
        SendTransformChanged(kAllTransformChanges);
        RecalculateScaleKind();
        return;
    }
    InvalidateCachedMatrices();
    if ((mode & kAfterLoadFromFile) == 0)
    {
        NotifyTransformChanged(kAllTransformChanges);
        RecalculateScaleKind();
    }
}

void Transform::ResetToDefaults()
{
    m_LocalRotation = Quaternionf::identity;
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
    RecalculateScaleKind();
}

UInt32 Transform::GetSupportedMessages()
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->WillHandleMessage(kTransformChanged)
               ? kSupportsTransformChanged
               : 0;
}

// Hierarchy walks

template <bool kRunsHandlers, class Visit> void Transform::VisitSubtree(Visit&& visit)
{
    struct Frame
    {
        Transform* transform;
        int instanceID;
        std::size_t nextChild;
        // The instance ID of the entry before nextChild, when it was reached.
        int reachedChild;
        // Where this frame's reached children start among the reached IDs.
        std::size_t reachedFrom;
    };
    // A handler may destroy transforms the walk holds: whenever an object
    // has gone, the walk lets go of those and goes on from the nearest
    // transform that is still there.
    unsigned erasures = Object::GetTableErasureCount();
    const auto isGone = [](const Transform& transform, int instanceID)
    { return Object::LookupInstanceIDNoLock(instanceID) != &transform; };
    const int instanceID = GetInstanceID();
    visit(*this, true);
    if (kRunsHandlers && Object::GetTableErasureCount() != erasures && isGone(*this, instanceID))
        return;
    // Most animated bones are leaves: no walk to set up.
    if (m_Children.empty())
        return;
    WalkStack<Frame, 32> stack;
    // The children each frame on the stack has reached, frame after frame.
    WalkStack<int, 64> reached;
    const auto push = [&](Transform& transform, int id) {
        stack.Push({&transform, id, 0, 0, reached.Size()});
    };
    const auto pop = [&]
    {
        if constexpr (kRunsHandlers)
            reached.Resize(stack.Top().reachedFrom);
        stack.Pop();
    };
    push(*this, instanceID);
    // Never lowered by a destruction on the way, yet raised when handlers add
    // transforms: what a walk may reach.
    std::size_t limit = g_LiveTransforms.load(std::memory_order_relaxed);
    for (std::size_t visits = 1; !stack.IsEmpty() && visits < limit;
         limit = std::max(limit, g_LiveTransforms.load(std::memory_order_relaxed)))
    {
        Frame& frame = stack.Top();
        // Re-read on every step: a handler may change the list. When the
        // entry reached last, or one before it, has left, the list is gone
        // over again, passing the children reached.
        const TransformContainer& children = frame.transform->m_Children;
        if constexpr (kRunsHandlers)
        {
            if (frame.nextChild > 0 && (frame.nextChild > children.size() ||
                                        children[frame.nextChild - 1].GetInstanceID() != frame.reachedChild))
            {
                frame.nextChild = 0;
                while (frame.nextChild < children.size() &&
                       reached.Contains(children[frame.nextChild].GetInstanceID(), frame.reachedFrom))
                    ++frame.nextChild;
            }
        }
        if (frame.nextChild >= children.size())
        {
            pop();
            continue;
        }
        if constexpr (kRunsHandlers)
            frame.reachedChild = children[frame.nextChild].GetInstanceID();
        // A child that names another parent is not part of this subtree;
        // the repairs take it out of the list.
        Transform* parent = frame.transform;
        Transform* child = parent->GetChild(static_cast<int>(frame.nextChild++));
        if (child == nullptr || !child->NamesAsParent(*parent))
            continue;
        const int childID = child->GetInstanceID();
        if constexpr (kRunsHandlers)
            reached.Push(childID);
        visit(*child, false);
        ++visits;
        if (kRunsHandlers && Object::GetTableErasureCount() != erasures)
        {
            erasures = Object::GetTableErasureCount();
            std::size_t kept = 0;
            stack.ForEach(
                [&](const Frame& held, std::size_t depth)
                { kept = kept == depth && !isGone(*held.transform, held.instanceID) ? depth + 1 : kept; });
            while (stack.Size() > kept)
                pop();
            // Gone, or no longer below the transform it was reached from.
            if (stack.IsEmpty() || stack.Top().transform != parent || isGone(*child, childID) ||
                !child->NamesAsParent(*parent))
                continue;
        }
        push(*child, childID);
    }
}

template <class Visit> void Transform::VisitChainFromRoot(Visit&& visit) const
{
    WalkStack<const Transform*, 32> chain;
    for (const Transform* transform = this; transform != nullptr; transform = transform->GetParent())
        chain.Push(transform);
    while (!chain.IsEmpty())
    {
        visit(*chain.Top());
        chain.Pop();
    }
}

Transform* Transform::GetChild(int index) const
{
    return ResolveListEntry(m_Children, static_cast<std::size_t>(index), ChildReference);
}

int Transform::FindChild(const Transform* child) const
{
    if (child == nullptr)
        return GetChildCount();
    // By instance ID: resolving the other entries could load objects whose
    // repairs change the list while it is searched.
    const int instanceID = child->GetInstanceID();
    for (std::size_t index = 0; index < m_Children.size(); ++index)
    {
        if (m_Children[index].GetInstanceID() == instanceID)
            return static_cast<int>(index);
    }
    return GetChildCount();
}

bool Transform::IsChildOf(const Transform* ancestor) const
{
    if (ancestor == nullptr)
        return false;
    for (const Transform* transform = this; transform != nullptr; transform = transform->GetParent())
    {
        if (transform == ancestor)
            return true;
    }
    return false;
}

Transform& Transform::GetRoot()
{
    Transform* root = this;
    while (Transform* parent = root->GetParent())
        root = parent;
    return *root;
}

int Transform::GetDepth() const
{
    int depth = 0;
    for (const Transform* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
        ++depth;
    return depth;
}

std::string Transform::GetRelativePath(const Transform* ancestor) const
{
    std::vector<const char*> names;
    for (const Transform* transform = this; transform != nullptr && transform != ancestor;
         transform = transform->GetParent())
        names.push_back(transform->GetName());
    std::string path;
    for (std::size_t i = names.size(); i-- > 0;)
    {
        path += names[i];
        if (i != 0)
            path += '/';
    }
    return path;
}

void Transform::SendMessageToHierarchy(const MessageIdentifier& message, const MessageData& data)
{
    VisitSubtree<true>(
        [&](Transform& transform, bool)
        {
            if (GameObject* gameObject = transform.GetGameObject())
                gameObject->SendMessage(message, data);
        });
}

// Path lookups

// One search by path, with its nesting count. A nested absolute path gives
// the same result wherever it is met, so each one is searched once per
// search: otherwise "A//A//A..." among many game objects named A would try
// every combination of them.
class TransformPathSearch
{
public:
    Transform* FindBelow(const Transform& transform, std::string_view path)
    {
        if (m_Nesting >= kMaxPathNesting)
            return nullptr;
        ++m_Nesting;
        Transform* found = FindBelowUnlimited(transform, path);
        --m_Nesting;
        return found;
    }

    Transform* FindActive(std::string_view path)
    {
        for (const auto& [searched, found] : m_AbsolutePaths)
        {
            if (searched == path.data())
                return found;
        }
        Transform* found = FindActiveUncached(path);
        m_AbsolutePaths.emplace_back(path.data(), found);
        return found;
    }

private:
    Transform* FindBelowUnlimited(const Transform& transform, std::string_view path)
    {
        if (path.starts_with('/'))
            return FindActive(path);
        if (path.starts_with(".."))
        {
            if (path.size() == 2)
                return transform.GetParent();
            if (path[2] == '/')
            {
                Transform* parent = transform.GetParent();
                return parent != nullptr ? FindBelow(*parent, path.substr(3)) : nullptr;
            }
        }
        const std::size_t slash = path.find('/');
        const std::string_view segment = path.substr(0, slash);
        for (int index = 0; index < transform.GetChildCount(); ++index)
        {
            Transform* child = transform.GetChild(index);
            if (child == nullptr || std::string_view(child->GetName()) != segment)
                continue;
            // Later children are not tried, even when the search below fails.
            if (slash == std::string_view::npos)
                return child;
            return FindBelow(*child, path.substr(slash + 1));
        }
        return nullptr;
    }

    Transform* FindActiveUncached(std::string_view path)
    {
        const bool rootsOnly = path.starts_with('/');
        if (rootsOnly)
            path.remove_prefix(1);
        if (path.empty())
            return nullptr;
        ActiveGameObjectLists& lists = GetActiveGameObjectLists();
        for (IntrusiveList* list : {&lists.taggedActiveGameObjects, &lists.untaggedActiveGameObjects})
        {
            for (IntrusiveListNode& node : *list)
            {
                if (Transform* found =
                        MatchGameObjectPath(GameObject::OfActiveListNode(node), path, rootsOnly))
                    return found;
            }
        }
        return nullptr;
    }

    Transform* MatchGameObjectPath(GameObject& gameObject, std::string_view path, bool rootsOnly)
    {
        const std::string_view name = gameObject.GetName();
        // A longer name that merely begins with this one does not match.
        if (!path.starts_with(name) || (path.size() > name.size() && path[name.size()] != '/'))
            return nullptr;
        Transform* transform = gameObject.QueryComponent<Transform>();
        if (transform == nullptr || (rootsOnly && transform->GetParent() != nullptr))
            return nullptr;
        std::string_view rest = path.substr(name.size());
        if (rest.starts_with('/'))
            rest.remove_prefix(1);
        if (rest.empty())
            return gameObject.IsActive() ? transform : nullptr;
        Transform* candidate = FindBelow(*transform, rest);
        if (candidate == nullptr)
            return nullptr;
        GameObject* candidateObject = candidate->GetGameObject();
        return candidateObject != nullptr && candidateObject->IsActive() ? candidate : nullptr;
    }

    int m_Nesting = 0;
    std::vector<std::pair<const char*, Transform*>> m_AbsolutePaths;
};

Transform* Transform::FindChildByPath(std::string_view path) const
{
    TransformPathSearch search;
    return search.FindBelow(*this, path);
}

Transform* FindActiveTransformByPath(std::string_view path)
{
    TransformPathSearch search;
    return search.FindActive(path);
}

// Hierarchy changes

bool Transform::SetParent(Transform* newParent, bool keepWorld)
{
    if (newParent == this)
        return false;
    // Without children nothing below this transform can be the new parent.
    if (!m_Children.empty() && newParent != nullptr && newParent->IsChildOf(this))
        return false;

    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldRotationAndScale;
    if (keepWorld)
    {
        GetWorldPositionAndRotation(worldPosition, worldRotation);
        worldRotationAndScale = GetWorldRotationAndScale();
    }

    RemoveFromParent();
    if (newParent != nullptr)
    {
        newParent->m_Children.push_back(this);
        newParent->SetDirty();
    }
    m_Father = newParent;

    if (keepWorld)
    {
        SetWorldRotation(worldRotation);
        SetWorldPosition(worldPosition);
        SetLocalScaleForWorldMatrix(worldRotationAndScale);
    }
    else
        NotifyTransformChanged(kAllTransformChanges);
    SetDirty();
    InvalidateCachedMatrices();
    return true;
}

void Transform::RemoveFromParent()
{
    Transform* parent = GetParent();
    if (parent == nullptr)
        return;
    TransformContainer& siblings = parent->m_Children;
    if (!siblings.empty() && siblings.back().GetInstanceID() == GetInstanceID())
        siblings.pop_back();
    else
        parent->RemoveChild(this);
    parent->SetDirty();
}

void Transform::RemoveChild(const Transform* child)
{
    const int index = FindChild(child);
    if (index != GetChildCount())
        m_Children.erase(m_Children.begin() + index);
}

void Transform::ClearChildrenParentLinks()
{
    for (int index = 0; index < GetChildCount(); ++index)
    {
        Transform* child = GetChild(index);
        if (child != nullptr && child->NamesAsParent(*this))
            child->m_Father = nullptr;
    }
}

// Setters

bool Transform::AcceptsValues(const char* operation, bool finite) const
{
    if (!finite)
        ErrorStringWithInstanceID(
            FormatString("Transform::%s of \"%s\" was given a value that is not finite (NaN or "
                         "infinite); the transform keeps its pose",
                         operation, GetName()),
            GetInstanceID());
    return finite;
}

Vector3f Transform::GetLocalEulerAngles() const
{
    return QuaternionToEuler(NormalizeQuaternionSafe(m_LocalRotation)) * kRadiansToDegrees;
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    if (!AcceptsValues("SetLocalPosition", IsFinite(position)))
        return;
    m_LocalPosition = position;
    SetDirty();
    NotifyTransformChanged(kPositionChanged);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    if (!AcceptsValues("SetLocalRotation", IsFinite(rotation)))
        return;
    ApplyRotationAndNotify(NormalizeQuaternionSafe(rotation));
}

void Transform::SetLocalRotationRaw(const Quaternionf& rotation)
{
    if (!AcceptsValues("SetLocalRotationRaw", IsFinite(rotation)))
        return;
    ApplyRotationAndNotify(rotation);
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees)
{
    if (!AcceptsValues("SetLocalEulerAngles", IsFinite(degrees)))
        return;
    ApplyRotationAndNotify(NormalizeQuaternionSafe(QuaternionFromEuler(degrees * kDegreesToRadians)));
}

void Transform::ApplyRotationAndNotify(const Quaternionf& rotation)
{
    m_LocalRotation = rotation;
    SetDirty();
    NotifyTransformChanged(kRotationChanged);
}

void Transform::SetLocalPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    if (!AcceptsValues("SetLocalPositionAndRotation", IsFinite(position) && IsFinite(rotation)))
        return;
    m_LocalPosition = position;
    m_LocalRotation = rotation;
    SetDirty();
    NotifyTransformChanged(kPositionChanged | kRotationChanged);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    if (!AcceptsValues("SetLocalScale", IsFinite(scale)))
        return;
    m_LocalScale = scale;
    RecalculateScaleKind();
    SetDirty();
    NotifyTransformChanged(kAllTransformChanges);
}

void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    if (!AcceptsValues("SetLocalTRS", IsFinite(position) && IsFinite(rotation) && IsFinite(scale)))
        return;
    m_LocalPosition = position;
    m_LocalRotation = NormalizeQuaternionSafe(rotation);
    m_LocalScale = scale;
    RecalculateScaleKind();
    NotifyTransformChanged(kAllTransformChanges);
}

void Transform::SetLocalScaleForWorldMatrix(const Matrix3x3f& worldRotationAndScale)
{
    if (!AcceptsValues("SetLocalScaleForWorldMatrix", IsFinite(worldRotationAndScale)))
        return;
    m_LocalScale = Vector3f::one;
    Matrix3x3f residual = GetWorldRotationAndScale();
    // A singular matrix inverts to all zeros, and so does the scale.
    residual.Invert();
    residual *= worldRotationAndScale;
    m_LocalScale = Vector3f(residual.Get(0, 0), residual.Get(1, 1), residual.Get(2, 2));
    RecalculateScaleKind();
    SetDirty();
    NotifyTransformChanged(kAllTransformChanges);
}

void Transform::StoreWorldPosition(const Vector3f& position)
{
    const Transform* parent = GetParent();
    m_LocalPosition = parent != nullptr ? parent->InverseTransformPoint(position) : position;
}

void Transform::StoreWorldRotation(const Quaternionf& rotation, bool normalise)
{
    Quaternionf local = rotation;
    if (const Transform* parent = GetParent())
        local = Conjugate(parent->GetWorldRotation()) * rotation;
    m_LocalRotation = normalise ? NormalizeQuaternionSafe(local) : local;
}

void Transform::SetWorldPosition(const Vector3f& position)
{
    if (!AcceptsValues("SetWorldPosition", IsFinite(position)))
        return;
    StoreWorldPosition(position);
    SetDirty();
    NotifyTransformChanged(kPositionChanged);
}

void Transform::SetWorldPositionSilently(const Vector3f& position)
{
    if (!AcceptsValues("SetWorldPositionSilently", IsFinite(position)))
        return;
    StoreWorldPosition(position);
}

void Transform::SetWorldRotation(const Quaternionf& rotation)
{
    if (!AcceptsValues("SetWorldRotation", IsFinite(rotation)))
        return;
    StoreWorldRotation(rotation, true);
    SetDirty();
    NotifyTransformChanged(kRotationChanged);
}

void Transform::SetWorldRotationRaw(const Quaternionf& rotation)
{
    if (!AcceptsValues("SetWorldRotationRaw", IsFinite(rotation)))
        return;
    StoreWorldRotation(rotation, false);
    SetDirty();
    NotifyTransformChanged(kRotationChanged);
}

void Transform::SetWorldPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    if (!AcceptsValues("SetWorldPositionAndRotation", IsFinite(position) && IsFinite(rotation)))
        return;
    StoreWorldPosition(position);
    StoreWorldRotation(rotation, true);
    SetDirty();
    NotifyTransformChanged(kPositionChanged | kRotationChanged);
}

void Transform::SetWorldPositionAndRotationRaw(const Vector3f& position, const Quaternionf& rotation)
{
    if (!AcceptsValues("SetWorldPositionAndRotationRaw", IsFinite(position) && IsFinite(rotation)))
        return;
    StoreWorldPosition(position);
    StoreWorldRotation(rotation, false);
    SetDirty();
    NotifyTransformChanged(kPositionChanged | kRotationChanged);
}

void Transform::SetWorldPositionAndRotationSilently(const Vector3f& position, const Quaternionf& rotation)
{
    if (!AcceptsValues("SetWorldPositionAndRotationSilently", IsFinite(position) && IsFinite(rotation)))
        return;
    StoreWorldPosition(position);
    StoreWorldRotation(rotation, true);
}

void Transform::SetWorldPositionAndRotationRawSilently(const Vector3f& position, const Quaternionf& rotation)
{
    if (!AcceptsValues("SetWorldPositionAndRotationRawSilently", IsFinite(position) && IsFinite(rotation)))
        return;
    StoreWorldPosition(position);
    StoreWorldRotation(rotation, false);
}

// Rotations. A rotation that comes out shorter than 0.00001 (only from a
// stored zero quaternion) becomes the identity rather than NaN.

void Transform::RotateAroundLocal(const Vector3f& axis, float radians)
{
    if (SqrMagnitude(axis) > kAxisEpsilon)
        RotateAroundLocalUnitAxis(Normalize(axis), radians);
}

void Transform::RotateAroundLocalUnitAxis(const Vector3f& unitAxis, float radians)
{
    if (!AcceptsValues("RotateAroundLocalUnitAxis", IsFinite(unitAxis) && std::isfinite(radians)))
        return;
    ApplyRotationAndNotify(NormalizeQuaternionSafe(AxisAngleQuaternion(unitAxis, radians) * m_LocalRotation));
}

void Transform::RotateAround(const Vector3f& worldAxis, float radians)
{
    const Vector3f ownAxis = InverseTransformDirection(worldAxis);
    if (SqrMagnitude(ownAxis) > kAxisEpsilon)
        RotateAroundOwnAxis(Normalize(ownAxis), radians);
}

void Transform::RotateAroundUnchecked(const Vector3f& worldAxis, float radians)
{
    RotateAroundOwnAxis(InverseTransformDirection(worldAxis), radians);
}

void Transform::RotateAroundOwnAxis(const Vector3f& axis, float radians)
{
    if (!AcceptsValues("RotateAround", IsFinite(axis) && std::isfinite(radians)))
        return;
    ApplyRotationAndNotify(NormalizeQuaternionSafe(m_LocalRotation * AxisAngleQuaternion(axis, radians)));
}

// World queries

Vector3f Transform::TransformPoint(const Vector3f& localPoint) const
{
    Vector3f p = localPoint;
    for (const Transform* transform = this; transform != nullptr; transform = transform->GetParent())
        p = transform->m_LocalPosition +
            RotateVectorByQuat(transform->m_LocalRotation, Scale(transform->m_LocalScale, p));
    return p;
}

Quaternionf Transform::GetWorldRotation() const
{
    Quaternionf rotation = m_LocalRotation;
    for (const Transform* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
        rotation = parent->m_LocalRotation * rotation;
    return rotation;
}

void Transform::GetWorldPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    position = m_LocalPosition;
    rotation = m_LocalRotation;
    for (const Transform* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        position = parent->m_LocalPosition +
                   RotateVectorByQuat(parent->m_LocalRotation, Scale(parent->m_LocalScale, position));
        rotation = parent->m_LocalRotation * rotation;
    }
}

Vector3f Transform::InverseTransformPoint(const Vector3f& worldPoint) const
{
    Vector3f p = worldPoint;
    VisitChainFromRoot(
        [&p](const Transform& transform)
        {
            p = RotateVectorByQuat(Conjugate(transform.m_LocalRotation), p - transform.m_LocalPosition);
            if (transform.m_ScaleKind != kUnitScale)
            {
                const Vector3f& s = transform.m_LocalScale;
                p = Vector3f(p.x * InverseScale(s.x), p.y * InverseScale(s.y), p.z * InverseScale(s.z));
            }
        });
    return p;
}

Vector3f Transform::RotateVectorToWorld(const Vector3f& direction) const
{
    return RotateVectorByQuat(GetWorldRotation(), direction);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuat(Conjugate(GetWorldRotation()), direction);
}

Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    Matrix3x3f result;
    bool isRoot = true;
    VisitChainFromRoot(
        [&](const Transform& transform)
        {
            const Matrix3x3f local =
                RotationAndScaleMatrix(transform.m_LocalRotation, transform.m_LocalScale);
            if (isRoot)
                result = local;
            else
                result *= local;
            isRoot = false;
        });
    return result;
}

Matrix3x3f Transform::GetWorldScale() const
{
    Matrix3x3f scale;
    QuaternionToMatrix3x3(Conjugate(GetWorldRotation()), scale);
    scale *= GetWorldRotationAndScale();
    return scale;
}

Vector3f Transform::GetWorldScaleLossy() const
{
    const Matrix3x3f scale = GetWorldScale();
    return Vector3f(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2));
}

// Matrices

void Transform::GetLocalMatrix(Matrix4x4f& matrix) const
{
    if (m_ScaleKind == kUnitScale)
        matrix.SetTR(m_LocalPosition, m_LocalRotation);
    else
        matrix.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
}

int Transform::CombineScaleKinds(int kinds) const
{
    if (kinds & kNonUniformScale)
        kinds &= ~kUniformScale;
    if (kinds & kOddNegativeScale)
    {
        // A zero component does not count as negative.
        const Vector3f scale = GetWorldScaleLossy();
        const int negatives = (scale.x < 0.0f) + (scale.y < 0.0f) + (scale.z < 0.0f);
        if (negatives % 2 == 0)
            kinds &= ~kOddNegativeScale;
    }
    return kinds;
}

int Transform::GetLocalToWorldMatrixAndScaleKind(Matrix4x4f& matrix) const
{
    if (!m_CacheValid)
    {
        // The ancestors' caches are not used: they may be stale after a
        // silent change.
        int kinds = m_ScaleKind;
        GetLocalMatrix(m_CachedLocalToWorld);
        for (const Transform* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
        {
            Matrix4x4f parentMatrix;
            parent->GetLocalMatrix(parentMatrix);
            MultiplyMatrices3x4(parentMatrix, m_CachedLocalToWorld, m_CachedLocalToWorld);
            kinds |= parent->m_ScaleKind;
        }
        m_CachedScaleKind = CombineScaleKinds(kinds);
        m_CacheValid = true;
    }
    matrix = m_CachedLocalToWorld;
    return m_CachedScaleKind;
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f matrix;
    GetLocalToWorldMatrixAndScaleKind(matrix);
    return matrix;
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    Matrix4x4f result;
    bool isRoot = true;
    VisitChainFromRoot(
        [&](const Transform& transform)
        {
            Matrix4x4f inverse;
            inverse.SetTRInverse(transform.m_LocalPosition, transform.m_LocalRotation);
            if (transform.m_ScaleKind != kUnitScale)
            {
                const Vector3f& s = transform.m_LocalScale;
                const float inverseScale[3] = {InverseScale(s.x), InverseScale(s.y), InverseScale(s.z)};
                for (int column = 0; column < 4; ++column)
                    for (int row = 0; row < 3; ++row)
                        inverse.Get(row, column) *= inverseScale[row];
            }
            if (isRoot)
                result = inverse;
            else
                MultiplyMatrices4x4(inverse, result, result);
            isRoot = false;
        });
    return result;
}

Matrix4x4f Transform::GetWorldTRMatrix() const
{
    Vector3f position;
    Quaternionf rotation;
    GetWorldPositionAndRotation(position, rotation);
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    return matrix;
}

Matrix4x4f Transform::GetWorldToLocalTRMatrix() const
{
    Vector3f position;
    Quaternionf rotation;
    GetWorldPositionAndRotation(position, rotation);
    Matrix4x4f matrix;
    matrix.SetTRInverse(position, rotation);
    return matrix;
}

int Transform::GetWorldTRMatrixAndScaleKind(Matrix4x4f& matrix) const
{
    matrix = GetWorldTRMatrix();
    int kinds = 0;
    for (const Transform* transform = this; transform != nullptr; transform = transform->GetParent())
        kinds |= transform->m_ScaleKind;
    return CombineScaleKinds(kinds);
}

int Transform::CalculateLocalToWorldAndScale(Matrix4x4f& matrix, float& uniformScale) const
{
    int kinds = m_ScaleKind;
    uniformScale = m_LocalScale.x;
    GetLocalMatrix(matrix);
    for (const Transform* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        Matrix4x4f parentMatrix;
        parent->GetLocalMatrix(parentMatrix);
        MultiplyMatrices3x4(parentMatrix, matrix, matrix);
        uniformScale *= parent->m_LocalScale.x;
        kinds |= parent->m_ScaleKind;
    }
    if ((kinds & kNonUniformScale) == 0)
        return kinds;
    matrix = GetWorldTRMatrix();
    uniformScale = 1.0f;
    return CombineScaleKinds(kinds);
}

namespace
{
int ResidualScaleMatrix(const Transform& transform, int requiredKinds, Matrix4x4f& matrix)
{
    Matrix4x4f localToWorld;
    const int kinds = transform.GetLocalToWorldMatrixAndScaleKind(localToWorld);
    if ((kinds & requiredKinds) == 0)
    {
        matrix = Matrix4x4f::identity;
        return kinds;
    }
    MultiplyMatrices4x4(transform.GetWorldToLocalTRMatrix(), localToWorld, matrix);
    matrix.m_Data[12] = matrix.m_Data[13] = matrix.m_Data[14] = 0.0f;
    return kinds;
}
} // namespace

int Transform::GetResidualScaleMatrix(Matrix4x4f& matrix) const
{
    return ResidualScaleMatrix(*this, kUniformScale | kNonUniformScale, matrix);
}

int Transform::GetResidualNonUniformScaleMatrix(Matrix4x4f& matrix) const
{
    return ResidualScaleMatrix(*this, kNonUniformScale, matrix);
}

// Notification and cache

void Transform::NotifyDescendants(int flags)
{
    // The walk starts at this transform, which has heard already.
    VisitSubtree<true>(
        [flags](Transform& transform, bool isThis)
        {
            if (!isThis)
                transform.SendTransformChanged(flags);
        });
}

void Transform::SendTransformChangedToGameObject(int flags)
{
    GameObject* gameObject = GetGameObject();
    bool listens = false;
    if (gameObject != nullptr)
    {
        UInt32 mask = gameObject->GetSupportedMessageMask();
        if (mask == GameObject::kAllMessages)
            mask = gameObject->CalculateSupportedMessages();
        listens = (mask & kSupportsTransformChanged) != 0;
    }
    // A mask still saying "all messages" is calculated again next time.
    if (gameObject == nullptr || gameObject->GetSupportedMessageMask() != GameObject::kAllMessages)
    {
        m_GameObjectListens = listens;
        m_ListenerVersion = GameObject::GetSupportedMessagesVersion();
    }
    if (listens)
        gameObject->SendMessage(kTransformChanged, MessageData(flags));
}

void Transform::InvalidateCachedMatrices()
{
    VisitSubtree<false>([](Transform& transform, bool) { transform.m_CacheValid = false; });
}

// Helpers

void Transform::RecalculateScaleKind()
{
    const float x = m_LocalScale.x, y = m_LocalScale.y, z = m_LocalScale.z;
    // x and z are not compared directly.
    if (std::fabs(x - y) < kScaleKindEpsilon && std::fabs(y - z) < kScaleKindEpsilon)
    {
        if (std::fabs(x - 1.0f) < kScaleKindEpsilon)
            m_ScaleKind = kUnitScale;
        else if (x > 0.0f)
            m_ScaleKind = kUniformScale;
        else
            m_ScaleKind = kNonUniformScale | kOddNegativeScale;
    }
    else
    {
        const bool notPositive = x <= 0.0f || y <= 0.0f || z <= 0.0f;
        m_ScaleKind = kNonUniformScale | (notPositive ? kOddNegativeScale : 0);
    }
}

void Transform::SnapPositionAndScale()
{
    m_LocalScale = SnapVectorToIntegers(m_LocalScale);
    m_LocalPosition = SnapVectorToIntegers(m_LocalPosition);
    RecalculateScaleKind();
}

Quaternionf NormalizeQuaternionSafe(const Quaternionf& q)
{
    const float length = Magnitude(q);
    if (length < 0.00001f)
        return Quaternionf::identity;
    return q / length;
}

Vector3f SnapVectorToIntegers(const Vector3f& v)
{
    return Vector3f(SnapToInteger(v.x), SnapToInteger(v.y), SnapToInteger(v.z));
}
