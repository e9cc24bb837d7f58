// Instance-ID lookups with 100,000 live objects, hits and misses, against a
// std::unordered_map of the same entries; the derivation test against
// walking the base-class records.
#include "Tests/Runtime/BaseClasses/ObjectTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>

namespace
{
using namespace objecttest;

constexpr int kLiveObjects = 100000;

// The live objects and the IDs to look up, in random order.
struct LookupFixture
{
    // Builds the live objects, a map with the same entries, and two equally long lists of IDs. The
    // object model must be started before the first NewObject.
    LookupFixture()
    {
        StartObjectModel();
        for (int i = 0; i < kLiveObjects; ++i)
        {
            Object* object = NewObject<Transform>();
            objects.push_back(object);
            // The map holds the same IDs and pointers as the object table, so both lookups answer
            // the same question.
            baseline.emplace(object->GetInstanceID(), object);
            hits.push_back(object->GetInstanceID());
        }
        // Absent IDs: objects of files not loaded yet, and run-time IDs beyond
        // the live ones.
        const int lowestLiveID = objects.back()->GetInstanceID();
        // Even i gives 20000, 20004, 20008 and so on; odd i gives lowestLiveID - 4, then - 8. The
        // second half relies on run-time IDs counting downwards, so that the last object made has
        // the lowest.
        for (int i = 0; i < kLiveObjects; ++i)
            misses.push_back(i % 2 == 0 ? 20000 + 2 * i : lowestLiveID - 2 - 2 * i);
        // A fixed seed repeats the same order from run to run, and the shuffle keeps lookups from
        // following the order of creation.
        std::mt19937 random(12345);
        std::shuffle(hits.begin(), hits.end(), random);
        std::shuffle(misses.begin(), misses.end(), random);
    }

    std::vector<Object*> objects;
    std::unordered_map<std::int32_t, Object*> baseline;
    std::vector<int> hits;
    std::vector<int> misses;
};

// Built on the first call and shared by the lookup benchmarks. They call it before entering the
// timed loop, so the set-up is not measured.
LookupFixture& Lookups()
{
    static LookupFixture fixture;
    return fixture;
}

// Times one pass over the whole ID list per iteration. Lookup is any callable that takes an ID and
// returns a pointer, null for an absent ID.
template <class Lookup> void RunLookups(benchmark::State& state, const std::vector<int>& ids, Lookup lookup)
{
    std::size_t found = 0;
    for (auto _ : state)
    {
        for (int id : ids)
            found += lookup(id) != nullptr;
        // Makes the count count as used; otherwise the compiler could drop lookups whose result
        // nobody reads.
        benchmark::DoNotOptimize(found);
    }
    // Counts single lookups, so the rate reads as lookups per second and not as passes over the
    // list.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ids.size()));
}

// Gives the map the same shape as the table lookup, pointer or null, so RunLookups can drive
// either one.
Object* BaselineFind(int id)
{
    const std::unordered_map<std::int32_t, Object*>& map = Lookups().baseline;
    std::unordered_map<std::int32_t, Object*>::const_iterator found = map.find(id);
    return found != map.end() ? found->second : nullptr;
}

void BM_InstanceIDTableHits(benchmark::State& state)
{
    RunLookups(state, Lookups().hits, &Object::LookupInstanceIDNoLock);
}
BENCHMARK(BM_InstanceIDTableHits);

void BM_UnorderedMapHitsBaseline(benchmark::State& state)
{
    RunLookups(state, Lookups().hits, &BaselineFind);
}
BENCHMARK(BM_UnorderedMapHitsBaseline);

void BM_InstanceIDTableMisses(benchmark::State& state)
{
    RunLookups(state, Lookups().misses, &Object::LookupInstanceIDNoLock);
}
BENCHMARK(BM_InstanceIDTableMisses);

void BM_UnorderedMapMissesBaseline(benchmark::State& state)
{
    RunLookups(state, Lookups().misses, &BaselineFind);
}
BENCHMARK(BM_UnorderedMapMissesBaseline);

// Every (derived, base) pair of registered classes, shuffled.
struct DerivationFixture
{
    // Pairs each class with each, itself included: n classes give n * n pairs, most of the work
    // being done before timing starts.
    DerivationFixture()
    {
        StartObjectModel();
        std::vector<int> classIDs;
        Object::FindDerivedClassIDs(0, classIDs, false);
        for (int derived : classIDs)
        {
            for (int base : classIDs)
                pairs.push_back({derived, base, Object::FindClassRecord(derived)});
        }
        std::mt19937 random(54321);
        std::shuffle(pairs.begin(), pairs.end(), random);
    }

    // The record is stored beside the IDs for the chain walk; the matrix benchmark uses the two
    // IDs alone.
    struct Pair
    {
        int derived;
        int base;
        const ClassRecord* derivedRecord;
    };
    std::vector<Pair> pairs;
};

DerivationFixture& Derivations()
{
    static DerivationFixture fixture;
    return fixture;
}

void BM_DerivationMatrix(benchmark::State& state)
{
    const std::vector<DerivationFixture::Pair>& pairs = Derivations().pairs;
    std::size_t derived = 0;
    for (auto _ : state)
    {
        // The result adds 0 or 1, so the loop itself has no branch on the answer.
        for (const DerivationFixture::Pair& pair : pairs)
            derived += Object::IsDerivedFromClassID(pair.derived, pair.base);
        benchmark::DoNotOptimize(derived);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pairs.size()));
}
BENCHMARK(BM_DerivationMatrix);

// The walk starts from the record itself, so it pays no record lookup.
void BM_BaseChainWalkBaseline(benchmark::State& state)
{
    const std::vector<DerivationFixture::Pair>& pairs = Derivations().pairs;
    std::size_t derived = 0;
    for (auto _ : state)
    {
        for (const DerivationFixture::Pair& pair : pairs)
        {
            // Tests the class's own record first, so a class counts as derived from itself. A pair
            // with no relation walks up to the null base at the root, which is the longest path
            // for that class.
            for (const ClassRecord* record = pair.derivedRecord; record != nullptr; record = record->base)
            {
                if (record->classID == pair.base)
                {
                    ++derived;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(derived);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pairs.size()));
}
BENCHMARK(BM_BaseChainWalkBaseline);
} // namespace
