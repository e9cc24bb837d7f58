/*
 * Turns Bullet's contact manifolds into start, stay and end events for pairs of actors, and enter,
 * stay and leave events for trigger shapes. Report gathers the pairs that touch now, compares them
 * with those kept from the last step, and hands the differences to the listener. Both the lists
 * and the tables of touching pairs carry over between steps and must name the same pairs. They
 * hold plain pointers that the next comparison follows, so an actor or shape has to be forgotten
 * before it is destroyed.
 */
#include "Runtime/Dynamics/PhysicsKitContacts.h"

#include "Runtime/Dynamics/PhysicsKitBullet.h"

#include <btBulletDynamicsCommon.h>

namespace
{
// Bullet keeps manifold points whose surfaces are still slightly apart, and their distance is
// negative when they overlap. A gap of 0.005 counts as touching, one of 0.02 does not.
constexpr float kTouchDistance = 0.01f;

bool IsTouching(const btPersistentManifold& manifold)
{
    // A manifold can exist with no points at all while only the bounding boxes overlap; that is
    // not touching.
    for (int p = 0; p < manifold.getNumContacts(); ++p)
        if (manifold.getContactPoint(p).getDistance() <= kTouchDistance)
            return true;
    return false;
}

bool IsTriggerManifold(const btPersistentManifold& manifold)
{
    return manifold.getBody0()->getUserIndex() == kTriggerObject ||
           manifold.getBody1()->getUserIndex() == kTriggerObject;
}

// Drops the touching pairs that name what went, from the list and the table.
template <class Key, class Names>
void ForgetTouching(std::vector<Key>& touching, KitPairTable<Key>& table, Names names)
{
    // The list yields the ended pairs and the table tells what is new, so a pair left in one of
    // them would give a wrong event. A pair dropped here gets no end event.
    std::erase_if(touching,
                  [&](const Key& key)
                  {
                      if (!names(key))
                          return false;
                      table.Forget(key);
                      return true;
                  });
}
} // namespace

std::size_t KitContactTracker::ContactKey::Hash::operator()(const ContactKey& key) const
{
    // Hashing the lower and upper pointer instead of the first and second gives a pair the same
    // hash whichever way round a manifold names its actors.
    const std::size_t a = std::hash<const void*>()(key.Lower());
    return a ^ (std::hash<const void*>()(key.Upper()) + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
}

std::size_t KitContactTracker::TriggerKey::Hash::operator()(const TriggerKey& key) const
{
    // Trigger and other have different roles, so here the order counts, and the shifts in the mix
    // keep a swapped pair from cancelling out to the same hash.
    const std::size_t a = std::hash<const void*>()(key.trigger);
    return a ^ (std::hash<const void*>()(key.other) + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
}

void KitContactTracker::Report(btCollisionDispatcher& dispatcher, float dt, KitReports* reports)
{
    const std::size_t contactCount = GatherPairs(dispatcher, dt);
    std::vector<TriggerKey> triggers = GatherTriggers(dispatcher);
    // The comparison runs even without a listener, because it also stores this step's pairs;
    // skipping it would bring stale starts and ends later.
    const Events events = DiffWithLastStep(contactCount, std::move(triggers), dt > 0.0f);
    if (reports != nullptr)
        Dispatch(events, *reports);
}

void KitContactTracker::ForgetActor(const KitActor& actor)
{
    ForgetTouching(m_TouchingActors, m_TouchingActorPairs,
                   [&actor](const ContactKey& key) { return key.actor0 == &actor || key.actor1 == &actor; });
    // Trigger pairs name shapes, so the actor is found through them, which means the shapes must
    // still exist when this is called.
    ForgetTouching(m_TouchingTriggers, m_TouchingTriggerPairs,
                   [&actor](const TriggerKey& key)
                   { return &key.trigger->GetActor() == &actor || &key.other->GetActor() == &actor; });
}

void KitContactTracker::ForgetShape(const KitShape& shape)
{
    // Contact pairs are kept per actor, not per shape, so only the trigger pairs can name the
    // shape.
    ForgetTouching(m_TouchingTriggers, m_TouchingTriggerPairs,
                   [&shape](const TriggerKey& key) { return key.trigger == &shape || key.other == &shape; });
}

std::size_t KitContactTracker::GatherPairs(btCollisionDispatcher& dispatcher, float dt)
{
    std::size_t count = 0;
    // There can be no more pairs than manifolds, so their number is enough for the table.
    m_FoundActorPairs.Start(std::size_t(dispatcher.getNumManifolds()));
    for (int m = 0; m < dispatcher.getNumManifolds(); ++m)
    {
        const btPersistentManifold& manifold = *dispatcher.getManifoldByIndexInternal(m);
        if (IsTriggerManifold(manifold) || !IsTouching(manifold))
            continue;
        auto* actor0 = static_cast<KitActor*>(manifold.getBody0()->getUserPointer());
        auto* actor1 = static_cast<KitActor*>(manifold.getBody1()->getUserPointer());
        // Groups that ask for no events are left out early. If the flags drop to 0 while a pair
        // touches, it counts as ended below, but the same flags mask its end event.
        if (m_Scene.GetActorGroupPairFlags(actor0->GetGroup(), actor1->GetGroup()) == 0)
            continue;
        // Two shapes held directly meet in this one manifold; a compound's
        // children each bring one, which share their actors' record.
        const auto [record, fresh] = m_FoundActorPairs.Insert(ContactKey{actor0, actor1}, count);
        // For manifolds A-B, A-B and A-C the records are 0, 0 and 1, and the count returned is 2.
        // The record is looked up only after this, since starting one may move the whole array.
        if (fresh)
            StartContactRecord(count++, *actor0, *actor1);
        AddPoints(manifold, *actor0, dt, m_ContactRecords[record]);
    }
    return count;
}

void KitContactTracker::StartContactRecord(std::size_t index, KitActor& actor0, KitActor& actor1)
{
    // Records are reused from step to step, and clearing the points keeps their storage. Indices
    // grow by one at a time, so adding a single record is enough.
    if (index == m_ContactRecords.size())
        m_ContactRecords.emplace_back();
    KitContactPair& fresh = m_ContactRecords[index];
    fresh.actor0 = &actor0;
    fresh.actor1 = &actor1;
    fresh.events = 0;
    // Solving changes the velocities, so the ones from before it are used to show how the actors
    // met.
    fresh.relativeVelocity = actor0.GetVelocityBeforeSolving() - actor1.GetVelocityBeforeSolving();
    fresh.sumNormalForce = fresh.sumFrictionForce = Vector3f::zero;
    fresh.points.clear();
}

void KitContactTracker::AddPoints(const btPersistentManifold& manifold, const KitActor& actor0, float dt,
                                  KitContactPair& pair)
{
    const btCollisionObject* object0 = manifold.getBody0();
    const btCollisionObject* object1 = manifold.getBody1();
    // A mesh child's manifold names the actors the other way round: its
    // points join the pair's record in the record's order.
    const bool reversed = pair.actor0 != &actor0;
    // A manifold's points mostly name the same two shapes.
    int index0 = -2, index1 = -2;
    KitShape* shape0 = nullptr;
    KitShape* shape1 = nullptr;
    for (int p = 0; p < manifold.getNumContacts(); ++p)
    {
        const btManifoldPoint& point = manifold.getContactPoint(p);
        // One close point makes the manifold count as touching, but its other points may still be
        // too far apart.
        if (point.getDistance() > kTouchDistance)
            continue;
        // The index starts at -2, which matches neither a child's index nor -1, so the first point
        // looks its shape up. Later points with the same index reuse it.
        if (point.m_index0 != index0)
            shape0 = KitShapeOfContact(object0, index0 = point.m_index0);
        if (point.m_index1 != index1)
            shape1 = KitShapeOfContact(object1, index1 = point.m_index1);
        // The forces push the pair's first actor.
        const float side = reversed ? -1.0f : 1.0f;
        // Bullet's normal points from the manifold's second body to its first. If the manifold
        // says B, A and the record A, B, a normal of (0, 1, 0) pushes B and is turned to (0, -1,
        // 0) to push A.
        const Vector3f normal = FromBt(point.m_normalWorldOnB) * side;
        // Either way round, the position is taken on the surface of the pair's second actor.
        pair.points.push_back(
            reversed ? KitContactPoint{shape1, shape0, FromBt(point.getPositionWorldOnA()), normal}
                     : KitContactPoint{shape0, shape1, FromBt(point.getPositionWorldOnB()), normal});
        if (dt > 0.0f)
        {
            // An impulse of 0.2 over a step of 0.02 is a force of 10. A step of no time leaves the
            // sums at zero rather than dividing by it.
            pair.sumNormalForce = pair.sumNormalForce + normal * (point.getAppliedImpulse() / dt);
            pair.sumFrictionForce =
                pair.sumFrictionForce + FromBt(point.m_lateralFrictionDir1 * point.m_appliedImpulseLateral1 +
                                               point.m_lateralFrictionDir2 * point.m_appliedImpulseLateral2) *
                                            (side / dt);
        }
    }
}

std::vector<KitContactTracker::TriggerKey>
KitContactTracker::GatherTriggers(btCollisionDispatcher& dispatcher)
{
    std::vector<TriggerKey> triggers;
    m_FoundTriggerPairs.Start(std::size_t(dispatcher.getNumManifolds()));
    for (int m = 0; m < dispatcher.getNumManifolds(); ++m)
    {
        const btPersistentManifold& manifold = *dispatcher.getManifoldByIndexInternal(m);
        if (!IsTriggerManifold(manifold) || !IsTouching(manifold))
            continue;
        const btCollisionObject* object0 = manifold.getBody0();
        const btCollisionObject* object1 = manifold.getBody1();
        const bool trigger0 = object0->getUserIndex() == kTriggerObject;
        // There is a first point to read, because IsTouching has already found one. When both
        // objects are triggers, the first body takes the trigger's role.
        const btManifoldPoint& point = manifold.getContactPoint(0);
        KitShape* trigger = trigger0 ? KitShapeOfContact(object0, -1) : KitShapeOfContact(object1, -1);
        KitShape* other = trigger0 ? KitShapeOfContact(object1, point.m_index1)
                                   : KitShapeOfContact(object0, point.m_index0);
        // A compound's children each bring a manifold with the trigger.
        if (other != nullptr && m_FoundTriggerPairs.Insert(TriggerKey{trigger, other}, 0).second)
            triggers.push_back(TriggerKey{trigger, other});
    }
    return triggers;
}

KitContactTracker::Events KitContactTracker::DiffWithLastStep(std::size_t contactCount,
                                                              std::vector<TriggerKey> triggers,
                                                              bool timePassed)
{
    Events events;
    // A step of no time only brings what began or ended: while the game is
    // paused nothing moves, so a stay would repeat the last step's.
    const std::uint32_t stay = timePassed ? kKitContactStay : 0u;
    // This is a view of the reused records, so the events hold good only until the next gathering.
    // Records past contactCount are left over from earlier steps.
    events.contacts = std::span<KitContactPair>(m_ContactRecords.data(), contactCount);
    std::vector<ContactKey> touching;
    touching.reserve(events.contacts.size());
    for (KitContactPair& pair : events.contacts)
    {
        const ContactKey key{pair.actor0, pair.actor1};
        touching.push_back(key);
        const bool wasTouching = m_TouchingActorPairs.Contains(key);
        const std::uint32_t flags =
            m_Scene.GetActorGroupPairFlags(key.actor0->GetGroup(), key.actor1->GetGroup());
        // A pair that goes on touching, with flags that ask for starts only, comes to 0 and is not
        // sent. It was still added to the touching list, so its end will be noticed.
        pair.events = ((wasTouching ? 0u : std::uint32_t(kKitContactStart)) | stay) & flags;
    }
    // What touched last step and was not found now has ended. It gets a record of its own, as the
    // reused ones describe current contacts only.
    for (const ContactKey& key : m_TouchingActors)
        if (!m_FoundActorPairs.Contains(key))
        {
            KitContactPair pair;
            pair.actor0 = const_cast<KitActor*>(key.actor0);
            pair.actor1 = const_cast<KitActor*>(key.actor1);
            pair.relativeVelocity =
                key.actor0->GetVelocityBeforeSolving() - key.actor1->GetVelocityBeforeSolving();
            pair.events = kKitContactEnd &
                          m_Scene.GetActorGroupPairFlags(key.actor0->GetGroup(), key.actor1->GetGroup());
            events.ended.push_back(std::move(pair));
        }
    for (const TriggerKey& key : triggers)
    {
        // Entering and leaving are noted even when no time passed; only the stay depends on it.
        if (!m_TouchingTriggerPairs.Contains(key))
            events.triggers.emplace_back(key, kKitTriggerEnter);
        else if (timePassed)
            events.triggers.emplace_back(key, kKitTriggerStay);
    }
    for (const TriggerKey& key : m_TouchingTriggers)
        if (!m_FoundTriggerPairs.Contains(key))
            events.triggers.emplace_back(key, kKitTriggerLeave);
    // This has to come after all the comparisons, which need the old pairs and the new ones side
    // by side. Swapping the tables passes their storage back and forth instead of copying it.
    m_TouchingActors = std::move(touching);
    m_TouchingTriggers = std::move(triggers);
    std::swap(m_TouchingActorPairs, m_FoundActorPairs);
    std::swap(m_TouchingTriggerPairs, m_FoundTriggerPairs);
    return events;
}

void KitContactTracker::Dispatch(const Events& events, KitReports& reports)
{
    // Trigger events go out first, then current contacts, then ended ones. Contacts whose events
    // were masked to 0 are passed over, while trigger events have no such mask.
    for (const auto& [key, status] : events.triggers)
        reports.OnTrigger(*key.trigger, *key.other, status);
    for (const KitContactPair& pair : events.contacts)
        if (pair.events != 0)
            reports.OnContact(pair);
    for (const KitContactPair& pair : events.ended)
        if (pair.events != 0)
            reports.OnContact(pair);
}
