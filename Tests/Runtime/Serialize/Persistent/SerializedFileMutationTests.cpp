// Valid files with bytes changed at random, deterministically: whatever the
// damage, opening the file and reading every object reports and never
// crashes, hangs or allocates without bound (the sanitizers watch).
#include "Tests/Runtime/Serialize/Persistent/PersistentTestSupport.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/MemoryCacher.h"

#include <random>

using nlohmann::json;

namespace
{
constexpr int kMutationsPerFile = 400;

// Opens the bytes as a memory stream of a fresh manager and reads every
// loadable object, following each object's references once.
void OpenAndReadEverything(const std::vector<UInt8>& bytes)
{
    PathNamePersistentManager manager(2);
    std::vector<UInt8> memory(bytes);
    UInt8* blocks[] = {memory.data()};
    if (!manager.LoadStreamFromMemory("mutated.assets", blocks, static_cast<SInt64>(memory.size()), 0))
        return;
    std::vector<SInt32> localIDs;
    manager.GetSerializedFile("mutated.assets")->GetLoadableObjects(localIDs);
    for (SInt32 localID : localIDs)
    {
        auto* asset = CastWithClassTest<SerializeTestAsset>(
            PPtr<Object>(manager.PathAndLocalIDToInstanceID("mutated.assets", localID)));
        if (asset == nullptr)
            continue;
        static_cast<void>(static_cast<Object*>(asset->m_Reference));
        for (const PPtr<Object>& reference : asset->m_References)
            static_cast<void>(static_cast<Object*>(reference));
    }
    DestroyAllObjects();
}

// One to four bytes set to random values, or a few bits flipped, mostly in
// the header and the metadata, where one byte changes the most.
void Mutate(std::vector<UInt8>& bytes, std::mt19937& random)
{
    const size_t metadataStart = bytes.size() / 2;
    const int changes = std::uniform_int_distribution<int>(1, 4)(random);
    for (int i = 0; i < changes; i++)
    {
        const bool inMetadata = std::uniform_int_distribution<int>(0, 3)(random) != 0;
        const size_t from = inMetadata ? metadataStart : 0;
        const size_t at = std::uniform_int_distribution<size_t>(from, bytes.size() - 1)(random);
        if (std::uniform_int_distribution<int>(0, 1)(random) == 0)
            bytes[at] = static_cast<UInt8>(random());
        else
            bytes[at] ^= static_cast<UInt8>(1u << std::uniform_int_distribution<int>(0, 7)(random));
    }
}
} // namespace

TEST(SerializedFileMutation, DamagedFilesReportAndNeverCrash)
{
    RegisterPersistentTestClasses();
    std::vector<std::vector<UInt8>> seeds;
    for (bool bigEndian : {false, true})
    {
        for (bool typeTrees : {true, false})
        {
            json file = RichAssetFile("seed");
            file["bigEndian"] = bigEndian;
            file["typeTrees"] = typeTrees;
            file["externals"] = {"sharedassets0.assets", "../outside.assets"};
            seeds.push_back(BuildFileBytes(file));
        }
    }

    LogCapture capture;
    std::mt19937 random(20240615);
    for (const std::vector<UInt8>& seed : seeds)
    {
        OpenAndReadEverything(seed);
        for (int i = 0; i < kMutationsPerFile; i++)
        {
            std::vector<UInt8> bytes = seed;
            Mutate(bytes, random);
            OpenAndReadEverything(bytes);
        }
        // Cut at every length in steps: the header check refuses them all.
        for (size_t length = 0; length < seed.size(); length += 7)
            OpenAndReadEverything(std::vector<UInt8>(seed.begin(), seed.begin() + length));
    }
    EXPECT_GT(capture.Count(), 0u);
    EXPECT_EQ(Object::FindLoadedObjectsOfClass(Object::kClassID, nullptr), 0);
}
