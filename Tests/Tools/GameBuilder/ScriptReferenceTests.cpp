// What the game builder stores for script fields that name script
// components and script assets: each the file and local ID of the object
// named, whether it lies before or after the referrer, in its game object,
// in another game object, or in another file.
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Tools/GameBuilder/StoredDataRewriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using nlohmann::json;

const std::string kDataFolder = std::string(SCRIPT_REFERENCE_GAME_FOLDER) + "/Data/";

// A reference node read as a record of its two numbers.
void ReadReferencesAsRecords(TypeTree& node)
{
    if (node.m_IsArray == 0 && node.m_Type.rfind("PPtr<", 0) == 0)
        node.m_Type = "StoredReference";
    for (TypeTree& child : node.m_Children)
        ReadReferencesAsRecords(child);
}

struct StoredReference
{
    std::string path;
    SInt32 localID = 0;

    bool operator==(const StoredReference&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StoredReference& reference)
{
    return out << "(" << reference.path << ", " << reference.localID << ")";
}

// The stored reference of a field of an object, with the file it names.
StoredReference ReadStoredReference(const std::string& path, SInt32 localID, const std::string& field)
{
    SerializedFile file;
    if (!file.InitializeRead(kDataFolder + path, 16384, 2, 0))
        return {"unreadable", 0};
    const std::vector<ObjectInfo>& objects = file.GetObjects();
    const auto info = std::find_if(objects.begin(), objects.end(),
                                   [localID](const ObjectInfo& object) { return object.localID == localID; });
    if (info == objects.end() || file.GetStoredTypeTree(info->typeID) == nullptr)
        return {"absent", 0};
    std::ifstream in(kDataFolder + path, std::ios::binary);
    const std::vector<UInt8> bytes{std::istreambuf_iterator<char>(in), {}};
    const std::vector<UInt8> data(bytes.begin() + info->byteStart,
                                  bytes.begin() + info->byteStart + info->byteSize);
    TypeTree tree = *file.GetStoredTypeTree(info->typeID);
    ReadReferencesAsRecords(tree);
    const json stored = ReadFieldValues(tree, data).at(field);
    const SInt32 fileID = stored.at("m_FileID").get<SInt32>();
    StoredReference reference{path, stored.at("m_PathID").get<SInt32>()};
    if (fileID != 0)
        reference.path = fileID <= static_cast<SInt32>(file.GetExternals().size())
                             ? file.GetExternals()[fileID - 1].pathName
                             : "beyond the externals";
    return reference;
}
} // namespace

TEST(GameBuilderScriptReferences, EveryReferenceIsStoredAsTheObjectItNames)
{
    struct Case
    {
        std::string path;
        SInt32 localID;
        std::string field;
        StoredReference expected;
    };
    const Case cases[] = {
        // A script component to itself, to a later component of its game
        // object, to one of a later game object and to a script asset in
        // the shared assets.
        {"mainData", 202, "self", {"mainData", 202}},
        {"mainData", 202, "sibling", {"mainData", 203}},
        {"mainData", 202, "partner", {"mainData", 212}},
        {"mainData", 202, "note", {"sharedassets0.assets", 2}},
        // Backwards, within the game object and to the first of a pair.
        {"mainData", 203, "sibling", {"mainData", 202}},
        {"mainData", 212, "partner", {"mainData", 202}},
        // A script asset to the next one of its file.
        {"sharedassets0.assets", 2, "next", {"sharedassets0.assets", 3}},
        // A field the description leaves out refers to nothing.
        {"sharedassets0.assets", 3, "next", {"sharedassets0.assets", 0}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ReadStoredReference(test.path, test.localID, test.field), test.expected)
            << test.path << " " << test.localID << " " << test.field;
}
