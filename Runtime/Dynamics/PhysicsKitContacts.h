#pragma once
// The pairs of actors and of triggers a scene finds in touch after each
// step, and the starts, stays and ends it reports against the last step's.

#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Dynamics/PhysicsKitPairTable.h"

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

class btCollisionDispatcher;
class btPersistentManifold;

class KitContactTracker
{
public:
    explicit KitContactTracker(const KitScene& scene) : m_Scene(scene) {}
    KitContactTracker(const KitContactTracker&) = delete;
    KitContactTracker& operator=(const KitContactTracker&) = delete;

    // Reads the manifolds a step of dt (0: detection only) left and hands
    // the reports, when there are any, what began, stayed and ended.
    void Report(btCollisionDispatcher& dispatcher, float dt, KitReports* reports);
    // Pairs in touch that name what went or changed are forgotten, so that
    // they begin anew when met again.
    void ForgetActor(const KitActor& actor);
    void ForgetShape(const KitShape& shape);

private:
    // A pair is the same whichever way round Bullet names its actors; the
    // key keeps the order its record reports.
    struct ContactKey
    {
        const KitActor* actor0 = nullptr;
        const KitActor* actor1 = nullptr;
        const KitActor* Lower() const { return std::less<>()(actor1, actor0) ? actor1 : actor0; }
        const KitActor* Upper() const { return std::less<>()(actor1, actor0) ? actor0 : actor1; }
        bool operator==(const ContactKey& other) const
        {
            return Lower() == other.Lower() && Upper() == other.Upper();
        }
        struct Hash
        {
            std::size_t operator()(const ContactKey& key) const;
        };
    };
    struct TriggerKey
    {
        KitShape* trigger = nullptr;
        KitShape* other = nullptr;
        bool operator==(const TriggerKey&) const = default;
        struct Hash
        {
            std::size_t operator()(const TriggerKey& key) const;
        };
    };
    // What one report hands out.
    struct Events
    {
        std::span<KitContactPair> contacts;
        std::vector<KitContactPair> ended;
        std::vector<std::pair<TriggerKey, std::uint32_t>> triggers;
    };

    // Fills the first records with the actor pairs in touch: their count.
    std::size_t GatherPairs(btCollisionDispatcher& dispatcher, float dt);
    // Makes record index of this report, reused or appended, the pair's.
    void StartContactRecord(std::size_t index, KitActor& actor0, KitActor& actor1);
    // Adds the manifold's touching points and their forces to its pair's record.
    void AddPoints(const btPersistentManifold& manifold, const KitActor& actor0, float dt,
                   KitContactPair& pair);
    // The trigger pairs in touch, each once, in the order found.
    std::vector<TriggerKey> GatherTriggers(btCollisionDispatcher& dispatcher);
    // Events from the pairs found against those of the last step, which
    // the found pairs then replace.
    Events DiffWithLastStep(std::size_t contactCount, std::vector<TriggerKey> triggers, bool timePassed);
    static void Dispatch(const Events& events, KitReports& reports);

    const KitScene& m_Scene;
    // The pairs in touch, in the order the last report found them, and the
    // same pairs by key (an actor pair's with its record's index).
    std::vector<ContactKey> m_TouchingActors;
    std::vector<TriggerKey> m_TouchingTriggers;
    KitPairTable<ContactKey> m_TouchingActorPairs;
    KitPairTable<TriggerKey> m_TouchingTriggerPairs;
    // Filled by a report, then swapped with the touching pairs.
    KitPairTable<ContactKey> m_FoundActorPairs;
    KitPairTable<TriggerKey> m_FoundTriggerPairs;
    // Reused by every report, so that a pile's thousands of pairs and their
    // points find their memory in place: the first records in the order
    // found.
    std::vector<KitContactPair> m_ContactRecords;
};
