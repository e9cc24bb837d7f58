#pragma once
// The component that places a game object in space and in the scene
// hierarchy: position, rotation and scale relative to the parent, the parent
// and the ordered children, and one cached local-to-world matrix with its
// combined scale kind. World values are derived from the parent chain on
// every query. Main thread only.

#include "Runtime/BaseClasses/AllocatorAdapter.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/ScaleKind.h"
#include "Runtime/Math/Vector3.h"

#include <string>
#include <string_view>
#include <vector>

// Bits of the integer that OnTransformChanged carries. Descendants of the
// changed transform always receive the position bit as well.
enum TransformChangeFlags
{
    kPositionChanged = 1,
    kRotationChanged = 2,
    kScaleChanged = 8,
    // How every scale change is announced.
    kAllTransformChanges = kPositionChanged | kRotationChanged | kScaleChanged,
};

// The bit of a game object's supported-message mask that says some
// component there handles OnTransformChanged.
constexpr UInt32 kSupportsTransformChanged = 8;

class Transform : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Transform, Component, 4)
    // Every kind ends by recalculating the scale kind.
    MIVRA_DECLARE_SERIALIZE()

    using TransformContainer = std::vector<CachedPPtr<Transform>, AllocatorAdapter<CachedPPtr<Transform>>>;

    // Detached, at the identity pose.
    Transform(BaseAllocator* allocator, ObjectCreationMode mode);
    // Destroys the game objects of the children, last child first, each with
    // its subtree, and leaves the parent's list; a persistent transform
    // leaves both alone. The caller holds the global object lock.
    ~Transform() override;

    // The identity pose; parent and children are not touched.
    void ResetToDefaults() override;
    // The repair of a loaded transform: that of a component; a second
    // transform of a game object is detached from it; values that are not
    // finite become 0, the rotation unit length; a parent chain that loops
    // back here is broken (this transform becomes a root), the parent is made
    // to list this transform, and children that cannot be loaded, name
    // another parent or are listed twice are dropped, with reports.
    void CheckConsistency() override;
    // Clears the cached matrices of the subtree; unless bit 0 of the mode
    // (just read from a file) is set, also notifies the subtree (11).
    void OnAfterLoad(int mode) override;
    // kSupportsTransformChanged when a component of the game object handles
    // OnTransformChanged.
    UInt32 GetSupportedMessages() override;
    // The children's game objects (or the children themselves) that the
    // destructor destroys.
    void CollectDestroyedAlong(std::vector<Object*>& objects) override;

    // Hierarchy queries. Every reference followed is resolved and written
    // back; one that cannot be loaded reads as null and is skipped.
    Transform* GetParent() const { return m_Father.Resolve(); }
    int GetChildCount() const { return static_cast<int>(m_Children.size()); }
    // The index must be below the count; null for an entry that cannot be loaded.
    // Resolving may load objects whose repairs change the list: walks re-read
    // the count after every call.
    Transform* GetChild(int index) const;
    // The child count when the transform is not a child of this one.
    int FindChild(const Transform* child) const;
    // True for this transform itself and for its ancestors; false for null.
    bool IsChildOf(const Transform* ancestor) const;
    Transform& GetRoot();
    int GetDepth() const;
    // The names from this transform up to, not including, the ancestor, top
    // first, joined by "/"; up to and including the root when the ancestor is
    // not on the chain; empty for the transform itself.
    std::string GetRelativePath(const Transform* ancestor) const;
    // Segments separated by "/" name children, first match only; ".." is the
    // parent and a leading "/" searches the active game objects instead.
    // Null when nothing matches or the path nests more than 2000 calls deep.
    Transform* FindChildByPath(std::string_view path) const;
    // To the game objects of this transform and of every descendant, parent
    // before children, in child order.
    void SendMessageToHierarchy(const MessageIdentifier& message, const MessageData& data = MessageData());

    // Hierarchy changes.
    // Appends this transform to the new parent's children (null makes it a
    // root). False, with nothing changed, when the new parent is this
    // transform or a descendant. With keepWorld the world pose is kept (as
    // far as a non-uniform scale under a rotation allows) and three
    // notifications go out (2, 1, 11); without it the local values stay and
    // one goes out (11).
    bool SetParent(Transform* newParent, bool keepWorld);
    // Leaves the parent's list; m_Father is not changed.
    void RemoveFromParent();
    // Erases the child's first entry; its m_Father is not touched.
    void RemoveChild(const Transform* child);
    // Children that name this transform as parent become roots; the list stays.
    void ClearChildrenParentLinks();

    // Local values.
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    // The kind of the local scale alone.
    int GetLocalScaleKind() const { return m_ScaleKind; }
    // Degrees.
    Vector3f GetLocalEulerAngles() const;

    // Setters. Values that are not finite are refused with an error and the
    // transform keeps its pose. Unless named silent, each notifies this
    // transform and its subtree; the flags are in the comments.
    void SetLocalPosition(const Vector3f& position);                                         // 1
    void SetLocalRotation(const Quaternionf& rotation);                                      // 2, normalised
    void SetLocalRotationRaw(const Quaternionf& rotation);                                   // 2
    void SetLocalEulerAngles(const Vector3f& degrees);                                       // 2
    void SetLocalPositionAndRotation(const Vector3f& position, const Quaternionf& rotation); // 3, raw
    void SetLocalScale(const Vector3f& scale);                                               // 11
    // Normalised rotation; sets no dirty mark.
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale); // 11
    // The local scale that best gives this world rotation-and-scale matrix
    // with the present rotation: the diagonal of the residual, shear dropped.
    void SetLocalScaleForWorldMatrix(const Matrix3x3f& worldRotationAndScale); // 11

    void SetWorldPosition(const Vector3f& position);                                         // 1
    void SetWorldRotation(const Quaternionf& rotation);                                      // 2, normalised
    void SetWorldRotationRaw(const Quaternionf& rotation);                                   // 2
    void SetWorldPositionAndRotation(const Vector3f& position, const Quaternionf& rotation); // 3, normalised
    void SetWorldPositionAndRotationRaw(const Vector3f& position, const Quaternionf& rotation); // 3
    // The silent ones change the local fields only: no dirty mark, no
    // notification, and the cached matrices of the subtree stay as they were.
    void SetWorldPositionSilently(const Vector3f& position);
    void SetWorldPositionAndRotationSilently(const Vector3f& position,
                                             const Quaternionf& rotation); // normalised
    void SetWorldPositionAndRotationRawSilently(const Vector3f& position, const Quaternionf& rotation);

    // Rotations by radians; each notifies with 2. The local forms turn about
    // an axis of the parent's space after the present rotation; the world
    // forms about a world axis through the transform's own origin. Axes whose
    // squared length is at most 0.00001 change nothing.
    void RotateAroundLocal(const Vector3f& axis, float radians);
    void RotateAroundLocalUnitAxis(const Vector3f& unitAxis, float radians);
    void RotateAround(const Vector3f& worldAxis, float radians);
    // Without the length test and without normalising the axis.
    void RotateAroundUnchecked(const Vector3f& worldAxis, float radians);

    // World queries; each walks the parent chain.
    // Inline: frame passes over many objects ask it of each. The root case
    // copies by component: a whole copy joined the two paths through a stack
    // slot that the caller then read back across two stores, a stalled load.
    Vector3f GetWorldPosition() const
    {
        const Transform* parent = GetParent();
        return parent != nullptr ? parent->TransformPoint(m_LocalPosition)
                                 : Vector3f(m_LocalPosition.x, m_LocalPosition.y, m_LocalPosition.z);
    }
    // Not normalised.
    Quaternionf GetWorldRotation() const;
    void GetWorldPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    Vector3f TransformPoint(const Vector3f& localPoint) const;
    // Axes scaled by at most 0.00001 in magnitude come back as 0.
    Vector3f InverseTransformPoint(const Vector3f& worldPoint) const;
    // Rotation only, no scale.
    Vector3f RotateVectorToWorld(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    Matrix3x3f GetWorldRotationAndScale() const;
    // The pure world scale only when no non-uniform scale sits under a rotation.
    Matrix3x3f GetWorldScale() const;
    Vector3f GetWorldScaleLossy() const;

    // Matrices. The kinds returned are combined world ScaleKinds: the kinds of
    // the chain together, without kUniformScale when kNonUniformScale is set,
    // and with kOddNegativeScale only when the world scale mirrors.
    // The only cached value: filled on a miss, cleared by notifications.
    int GetLocalToWorldMatrixAndScaleKind(Matrix4x4f& matrix) const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetWorldTRMatrix() const;
    Matrix4x4f GetWorldToLocalTRMatrix() const;
    int GetWorldTRMatrixAndScaleKind(Matrix4x4f& matrix) const;
    // For drawing: without a non-uniform scale in the chain, the full matrix
    // and the product of the x scales; otherwise the world TR matrix and 1,
    // and the caller applies the rest. Leaves the cache alone.
    int CalculateLocalToWorldAndScale(Matrix4x4f& matrix, float& uniformScale) const;
    // The scale left once world position and rotation are taken out; the
    // identity unless the kind has a uniform or non-uniform scale.
    int GetResidualScaleMatrix(Matrix4x4f& matrix) const;
    // The same, tested for a non-uniform scale alone.
    int GetResidualNonUniformScaleMatrix(Matrix4x4f& matrix) const;

    // Clears the caches of the subtree and sends OnTransformChanged to every
    // game object of it that listens: the flags to this one, the flags with
    // kPositionChanged to the descendants. For code that writes the local
    // fields itself, such as animation (which may add bits of its own).
    // Inline: animation notifies every animated bone each frame, and most
    // bones are leaves.
    void NotifyTransformChanged(int flags)
    {
        SendTransformChanged(flags);
        // Descendants move with their parent: they hear of a position change.
        if (!m_Children.empty())
            NotifyDescendants(flags | kPositionChanged);
    }
    // Clears the caches of the subtree; sends nothing.
    void InvalidateCachedMatrices();
    void RecalculateScaleKind();
    // Rounds position and scale components within 0.00001 of an integer to
    // it, without notification.
    void SnapPositionAndScale();

private:
    // What the child walks of a subtree and of the chain from the root use.
    // This transform, then its subtree depth first. A walk whose visits run
    // message handlers copes with handlers that change the child lists or
    // destroy transforms: every child that stays is reached once.
    template <bool kRunsHandlers, class Visit> void VisitSubtree(Visit&& visit);
    template <class Visit> void VisitChainFromRoot(Visit&& visit) const;

    // T * R * S of the local values, T * R for a unit scale.
    void GetLocalMatrix(Matrix4x4f& matrix) const;
    int CombineScaleKinds(int kinds) const;
    // Clears the cache and tells the game object if it listens. Inline: the
    // check of the copied listener flag is the whole work for most bones.
    void SendTransformChanged(int flags)
    {
        m_CacheValid = false;
        if (m_ListenerVersion != GameObject::GetSupportedMessagesVersion() || m_GameObjectListens)
            SendTransformChangedToGameObject(flags);
    }
    void SendTransformChangedToGameObject(int flags);
    void NotifyDescendants(int flags);
    void DestroyChildren();
    void StoreWorldPosition(const Vector3f& position);
    void StoreWorldRotation(const Quaternionf& rotation, bool normalise);
    void ApplyRotationAndNotify(const Quaternionf& rotation);
    // The axis in the transform's own space.
    void RotateAroundOwnAxis(const Vector3f& axis, float radians);
    bool AcceptsValues(const char* operation, bool finite) const;
    // Whether following the parents from this transform comes back to it.
    bool IsOnParentCycle() const;
    // A game object has one transform: the first in its list.
    void DetachIfNotTheGameObjectsTransform();
    void LoadChildrenAndTheirParents();
    void RemoveUnusableChildren();

    friend class TransformPathSearch;

    // What an animated bone touches each frame lies together, in the one
    // cache line from the rotation to the children's end: the rotation and
    // position animation writes, then what its notification reads and clears.
    alignas(64) Quaternionf m_LocalRotation = Quaternionf::identity;
    Vector3f m_LocalPosition = Vector3f::zero;
    mutable bool m_CacheValid = false;
    // Whether the game object listens to OnTransformChanged, as its mask
    // said at the supported-messages version beside it: animated bones skip
    // reading their game objects while the version holds.
    bool m_GameObjectListens = false;
    UInt64 m_ListenerVersion = 0;
    TransformContainer m_Children;
    Vector3f m_LocalScale = Vector3f::one;
    int m_ScaleKind = kUnitScale;
    // Compares without resolving: in a hierarchy not repaired yet, keeping a
    // parent that does not list this transform would outlive that parent.
    bool NamesAsParent(const Transform& parent) const
    {
        return m_Father.GetInstanceID() == parent.GetInstanceID();
    }

    CachedPPtr<Transform> m_Father;
    mutable Matrix4x4f m_CachedLocalToWorld;
    mutable int m_CachedScaleKind = kUnitScale;
};

// The search behind the script lookup of a game object by name or path: the
// first active game object (tagged ones first) whose name begins the path,
// followed by "/" or the end, with the rest found below its transform; a
// leading "/" admits roots only. Null unless the game object found is active.
Transform* FindActiveTransformByPath(std::string_view path);

// The identity for quaternions shorter than 0.00001, else q made unit length.
Quaternionf NormalizeQuaternionSafe(const Quaternionf& q);
// Components within 0.00001 of an integer become that integer; those below
// 2^-23 in magnitude become a signed zero; from 2^24 up they stay.
Vector3f SnapVectorToIntegers(const Vector3f& v);
