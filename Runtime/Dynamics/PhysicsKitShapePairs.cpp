/*
 * Gives pairs of one-child compounds a shorter path through Bullet's collision dispatch. When a
 * pair is created, the registered function picks either the single-pair algorithm or Bullet's
 * general one. At each call the single-pair algorithm compares the compounds' revisions, refreshes
 * the contacts it already has, tests the boxes and hands the two children to a child algorithm
 * that it keeps between steps. If a compound stops having one child, it passes the work to the
 * general algorithm. The memory of all these algorithms comes from the dispatcher and must go back
 * to it.
 */
#include "Runtime/Dynamics/PhysicsKitShapePairs.h"

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <LinearMath/btAabbUtil2.h>

#include <new>

namespace
{
const btCompoundShape& CompoundOf(const btCollisionObjectWrapper* wrap)
{
    // The cast is unchecked and holds because the create function is registered for compound
    // against compound.
    return static_cast<const btCompoundShape&>(*wrap->getCollisionShape());
}

bool HasOneChild(const btCompoundShape& compound)
{
    // The tree is required as well as the single child, since the pair test reads the tree's root
    // node and a compound can be built without a tree.
    return compound.getNumChildShapes() == 1 && compound.getDynamicAabbTree() != nullptr;
}

void DestroyAlgorithm(btDispatcher& dispatcher, btCollisionAlgorithm* algorithm)
{
    // The memory belongs to the dispatcher, so the destructor is called by hand and the block is
    // returned to the dispatcher instead of being deleted.
    algorithm->~btCollisionAlgorithm();
    dispatcher.freeCollisionAlgorithm(algorithm);
}

// Bullet's test of two child-tree nodes: the second node's box moved into
// the first compound's frame.
bool NodesOverlap(const btDbvtVolume& a, const btDbvtVolume& b, const btTransform& bToA)
{
    btVector3 lo, hi;
    btTransformAabb(b.Mins(), b.Maxs(), 0.0f, bToA, lo, hi);
    return Intersect(a, btDbvtVolume::FromMM(lo, hi));
}

// Registered for contact points only, where Bullet's closest-point distance
// threshold is zero: the boxes are not widened.
class SingleShapePairAlgorithm : public btActivatingCollisionAlgorithm
{
public:
    // The revisions are noted now so that processCollision can tell whether the children have
    // changed since. The manifold from the construction info is passed on to the child or fallback
    // algorithm and is not released here.
    SingleShapePairAlgorithm(const btCollisionAlgorithmConstructionInfo& info,
                             const btCollisionObjectWrapper* wrap0, const btCollisionObjectWrapper* wrap1,
                             btCollisionAlgorithmCreateFunc& general)
        : btActivatingCollisionAlgorithm(info, wrap0, wrap1), m_General(general),
          m_SharedManifold(info.m_manifold), m_Revision0(CompoundOf(wrap0).getUpdateRevision()),
          m_Revision1(CompoundOf(wrap1).getUpdateRevision())
    {
    }

    ~SingleShapePairAlgorithm() override
    {
        ReleaseChild();
        if (m_Fallback != nullptr)
            DestroyAlgorithm(*m_dispatcher, m_Fallback);
    }

    void processCollision(const btCollisionObjectWrapper* wrap0, const btCollisionObjectWrapper* wrap1,
                          const btDispatcherInfo& info, btManifoldResult* result) override
    {
        const btCompoundShape& compound0 = CompoundOf(wrap0);
        const btCompoundShape& compound1 = CompoundOf(wrap1);
        // Bullet raises a compound's revision when a child is added or removed. The child
        // algorithm was chosen for the earlier child shapes, so it has to go before another pair
        // of children is tested.
        if (compound0.getUpdateRevision() != m_Revision0 || compound1.getUpdateRevision() != m_Revision1)
        {
            ReleaseChild();
            m_Revision0 = compound0.getUpdateRevision();
            m_Revision1 = compound1.getUpdateRevision();
            // The kit drops an actor's pairs when its shapes change; should a
            // pair live on, Bullet's own algorithm takes over.
            if (m_Fallback == nullptr && !(HasOneChild(compound0) && HasOneChild(compound1)))
            {
                btCollisionAlgorithmConstructionInfo fallbackInfo(m_dispatcher, 0);
                fallbackInfo.m_manifold = m_SharedManifold;
                // Once made, the fallback stays for the rest of the pair's life, even if both
                // compounds return to one child.
                m_Fallback = m_General.CreateCollisionAlgorithm(fallbackInfo, wrap0, wrap1);
            }
        }
        if (m_Fallback != nullptr)
        {
            m_Fallback->processCollision(wrap0, wrap1, info, result);
            return;
        }
        // Done before the overlap tests so that stored points follow the bodies, and drop out when
        // they separate, even in a step where the children are not tested.
        RefreshChildManifolds(*result);

        const btCollisionShape* child0 = compound0.getChildShape(0);
        const btCollisionShape* child1 = compound1.getChildShape(0);
        // Child transforms are relative to the compound, so the compound's world transform goes on
        // the left.
        const btTransform world0 = wrap0->getWorldTransform() * compound0.getChildTransform(0);
        const btTransform world1 = wrap1->getWorldTransform() * compound1.getChildTransform(0);
        btVector3 min0, max0, min1, max1;
        child0->getAabb(world0, min0, max0);
        child1->getAabb(world1, min1, max1);
        const bool boxesOverlap = TestAabbAgainstAabb2(min0, max0, min1, max1);
        // Bullet tests the child trees' nodes, then the pair filter, then
        // the boxes; none of them has side effects, so the cheapest goes first.
        if (boxesOverlap &&
            NodesOverlap(compound0.getDynamicAabbTree()->m_root->volume,
                         compound1.getDynamicAabbTree()->m_root->volume,
                         wrap0->getWorldTransform().inverse() * wrap1->getWorldTransform()) &&
            (gCompoundCompoundChildShapePairCallback == nullptr ||
             gCompoundCompoundChildShapePairCallback(child0, child1)))
        {
            btCollisionObjectWrapper childWrap0(wrap0, child0, wrap0->getCollisionObject(), world0, -1, 0);
            btCollisionObjectWrapper childWrap1(wrap1, child1, wrap1->getCollisionObject(), world1, -1, 0);
            // Created at the first overlap and then reused, which lets its contact points persist
            // from step to step.
            if (m_Child == nullptr)
                m_Child = m_dispatcher->findAlgorithm(&childWrap0, &childWrap1, m_SharedManifold,
                                                      BT_CONTACT_POINT_ALGORITHMS);
            // The child wrappers live on the stack of this block. The result must point back at
            // the compound wrappers before the block ends, or the caller would be left with
            // dangling pointers.
            const btCollisionObjectWrapper* saved0 = result->getBody0Wrap();
            const btCollisionObjectWrapper* saved1 = result->getBody1Wrap();
            result->setBody0Wrap(&childWrap0);
            result->setBody1Wrap(&childWrap1);
            // A part of -1 with index 0 names the compound's first child in the contact points.
            result->setShapeIdentifiersA(-1, 0);
            result->setShapeIdentifiersB(-1, 0);
            m_Child->processCollision(&childWrap0, &childWrap1, info, result);
            result->setBody0Wrap(saved0);
            result->setBody1Wrap(saved1);
        }
        // Separated boxes end the child and its contacts. If the boxes overlap but the nodes or
        // the filter say no, the child is kept and merely not run this step.
        if (!boxesOverlap)
            ReleaseChild();
    }

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override
    {
        return 0.0f;
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override
    {
        // A fallback takes precedence; the child was released before the fallback was made. With
        // neither, the list is left as it came.
        if (m_Fallback != nullptr)
            m_Fallback->getAllContactManifolds(manifolds);
        else if (m_Child != nullptr)
            m_Child->getAllContactManifolds(manifolds);
    }

private:
    void RefreshChildManifolds(btManifoldResult& result)
    {
        if (m_Child == nullptr)
            return;
        // The first four pointers fit in this stack buffer, so the usual call allocates nothing;
        // more would make the array move to the heap.
        btPersistentManifold* local[4];
        btManifoldArray manifolds;
        manifolds.initializeFromBuffer(local, 0, 4);
        m_Child->getAllContactManifolds(manifolds);
        for (int i = 0; i < manifolds.size(); ++i)
            if (manifolds[i]->getNumContacts() != 0)
            {
                // The result refreshes whichever manifold it holds, so each one is lent to it in
                // turn and taken away again, leaving none set when the child algorithm runs.
                result.setPersistentManifold(manifolds[i]);
                result.refreshContactPoints();
                result.setPersistentManifold(nullptr);
            }
    }

    void ReleaseChild()
    {
        if (m_Child != nullptr)
            DestroyAlgorithm(*m_dispatcher, m_Child);
        // Cleared so that the destructor cannot free it twice and the next overlap creates a new
        // one.
        m_Child = nullptr;
    }

    // A reference to Bullet's own create function, which has to outlive this pair in case a
    // fallback is needed.
    btCollisionAlgorithmCreateFunc& m_General;
    btPersistentManifold* m_SharedManifold;
    // Both algorithms are owned here and either may be null.
    btCollisionAlgorithm* m_Child = nullptr;
    btCollisionAlgorithm* m_Fallback = nullptr;
    int m_Revision0;
    int m_Revision1;
};

// The dispatcher's pool holds Bullet's compound pair algorithm, so this fits.
static_assert(sizeof(SingleShapePairAlgorithm) <= sizeof(btCompoundCompoundCollisionAlgorithm));

class SingleShapePairCreateFunc : public btCollisionAlgorithmCreateFunc
{
public:
    explicit SingleShapePairCreateFunc(btCollisionAlgorithmCreateFunc& general) : m_General(general) {}

    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* wrap0,
                                                   const btCollisionObjectWrapper* wrap1) override
    {
        // Both sides must qualify; one compound with two children is enough to send the pair to
        // Bullet's algorithm.
        if (!HasOneChild(CompoundOf(wrap0)) || !HasOneChild(CompoundOf(wrap1)))
            return m_General.CreateCollisionAlgorithm(info, wrap0, wrap1);
        // The object is built in place in the dispatcher's memory, which is why it must later be
        // destroyed through the dispatcher.
        void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(SingleShapePairAlgorithm));
        return new (memory) SingleShapePairAlgorithm(info, wrap0, wrap1, m_General);
    }

private:
    btCollisionAlgorithmCreateFunc& m_General;
};
} // namespace

std::unique_ptr<btCollisionAlgorithmCreateFunc>
InstallSingleShapePairs(btCollisionDispatcher& dispatcher, btCollisionConfiguration& configuration)
{
    // The general function still belongs to the configuration, so the configuration must outlive
    // the wrapper as well.
    auto function = std::make_unique<SingleShapePairCreateFunc>(
        *configuration.getCollisionAlgorithmCreateFunc(COMPOUND_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE));
    // The dispatcher stores a bare pointer; ownership goes to the caller with the return value.
    dispatcher.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE,
                                           function.get());
    return function;
}
