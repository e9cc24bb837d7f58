#pragma once
// Shared fixtures of the persistent-manager tests: a temporary data folder,
// files made with the game builder, and a fresh persistent manager per test.

#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tools/GameBuilder/SerializeTestAsset.h"
#include "Tools/GameBuilder/SerializedFileImage.h"

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// A script component stands in for any class whose stored layout depends on
// the instance: files with type trees are always read tolerantly for it.
class SerializeTestScript : public SerializeTestAsset
{
    MIVRA_DECLARE_OBJECT_CLASS(SerializeTestScript, SerializeTestAsset, 196)

    SerializeTestScript(BaseAllocator* allocator, ObjectCreationMode mode)
        : SerializeTestAsset(allocator, mode)
    {
    }
    bool IsMonoBehaviour() const override { return true; }
};

// The builder's classes and the tests' own, registered once per process.
void RegisterPersistentTestClasses();

// What a serialized file holds, taken apart by the reader, so that tests can
// change a valid file and lay it out again.
SerializedFileContents ContentsOf(const std::vector<UInt8>& bytes);

// Field values that use every kind of field of SerializeTestAsset; its
// references name local ID 2 of the same file and local ID 1 of
// "sharedassets0.assets".
nlohmann::json RichAssetFields();
// Whether the asset holds RichAssetFields, references aside.
void ExpectRichAssetValues(const SerializeTestAsset& asset);

// One file of the builder's description format with the rich asset at local
// ID 1 and a plain one named "second" at local ID 2.
nlohmann::json RichAssetFile(const std::string& path);

// The bytes of a file the builder writes from one file description.
std::vector<UInt8> BuildFileBytes(const nlohmann::json& fileDescription);

class PersistentTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the described files into the data folder; call before
    // StartManager, as the builder converts references itself.
    void Build(const std::vector<nlohmann::json>& files);
    void StartManager();
    // A file below the data folder (or anywhere, for an absolute path).
    void WriteBytes(const std::string& path, const std::vector<UInt8>& bytes) const;
    std::string DataPath(const std::string& relative) const { return m_DataFolder + "/" + relative; }

    SerializeTestAsset* Load(const std::string& path, SInt32 localID);

    std::string m_Root;
    std::string m_DataFolder;
    std::unique_ptr<PathNamePersistentManager> m_Manager;
};

// Destroys every live object; what is left of one test must not meet the
// instance IDs of the next.
void DestroyAllObjects();
