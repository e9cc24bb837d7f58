#pragma once
// What tag and layer numbers mean: process-wide tables of tag names by number
// and back, the 32 layer names and the layer numbers by name. Engine start-up
// fills them with the built-in tags and layers; loading the TagManager from
// the game's settings adds the game's own. The tables outlive the manager.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <map>
#include <string>

constexpr int kUntaggedTag = 0;
constexpr UInt32 kLayerCount = 32;
constexpr UInt32 kDefaultLayer = 0;

class TagManager : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager, 78)
    // Its data is the tables: reading it rebuilds them from the built-in
    // tags and layers and the game's own.
    MIVRA_DECLARE_SERIALIZE()

    TagManager(BaseAllocator* allocator, ObjectCreationMode mode);

    // The empty string for a number without tag.
    static const std::string& GetTagName(int tag);
    // -1 for a name without tag.
    static int GetTagNumber(const std::string& name);
    // -1 for a name without layer.
    static int GetLayerNumber(const std::string& name);
    // 0 for a name without layer.
    static UInt32 GetLayerMask(const std::string& name);
    // Empty for an unnamed layer and for numbers outside 0 to 31.
    static const std::string& GetLayerName(int layer);
    // The name of the highest layer in the mask; empty for 0.
    static const std::string& GetLayerNameForMask(UInt32 mask);
    // Every tag with a name, by number.
    static std::map<int, std::string> GetDefinedTags();

    // A clash with an earlier registration is logged, and the earlier one stays.
    static void RegisterTag(int tag, const std::string& name);
    static void RegisterLayer(int layer, const std::string& name);
};

// Empties the tables and registers the built-in tags and layers.
void ResetTagsAndLayers();
// Null while no tag manager exists.
TagManager* GetTagManager();
