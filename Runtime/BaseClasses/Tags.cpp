/*
 * Maps tag and layer numbers to names and back for the whole process, and saves and loads that
 * mapping as the tag manager's data. Lookups and registrations are static and share one set of
 * tables, so they work without a manager object. A load reads into local copies, resets the tables
 * to the built-in entries and then registers what was read on top of them. Registration does not
 * replace a name already taken, so the reset has to come first and built-in entries win over a
 * game's.
 */
#include "Runtime/BaseClasses/Tags.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <array>
#include <bit>
#include <limits>
#include <type_traits>

namespace
{
// The origin given to the log with a clash, fixed here instead of taken from __FILE__ and
// __LINE__.
constexpr const char* kTagsReportFile = "Runtime/BaseClasses/Tags";
constexpr int kTagNameClashLine = 52;
constexpr int kTagNumberClashLine = 55;
constexpr int kLayerNameClashLine = 150;
constexpr int kLayerNumberClashLine = 155;

// The two directions are filled separately and can disagree after a clash: a name leads to the
// first number registered with it, while several numbers may carry the same name.
struct TagAndLayerTables
{
    // Empty for an unnamed layer.
    std::string layerNames[kLayerCount];
    std::map<std::string, int> layerNumbersByName;
    std::map<std::string, int> tagNumbersByName;
    std::map<int, std::string> tagNamesByNumber;
};

// Built on the first call, so registration works however early it runs.
TagAndLayerTables& GetTables()
{
    static TagAndLayerTables tables;
    return tables;
}

// Lookups return references, so a miss needs a string that outlives the call.
const std::string& EmptyName()
{
    static const std::string empty;
    return empty;
}

// Built-in tags can be registered before a tag manager exists; the message then carries instance
// ID 0.
void ReportClash(const std::string& message, int line)
{
    const GameManager* manager = GetManagerByIndex(kTagManagerSlot);
    ReportLogMessageString(message, 0, kTagsReportFile, line, kLogModeLog,
                           manager != nullptr ? manager->GetInstanceID() : 0, 0);
}

int FindNumber(const std::map<std::string, int>& numbersByName, const std::string& name)
{
    auto found = numbersByName.find(name);
    return found != numbersByName.end() ? found->second : -1;
}

// A game's tags are numbered from here by their place in the stored list.
constexpr int kFirstUserTag = 20000;
constexpr int kLastStoredUserTag = 30000;
// 65535 - 20000 + 1 = 45536 tags, the last of them numbered 65535.
constexpr std::size_t kMaxUserTags = std::numeric_limits<UInt16>::max() - kFirstUserTag + 1;
constexpr int kFirstUserLayer = 8;
constexpr TransferMetaFlags kTagManagerFieldMetaFlags = 0x800;
constexpr TransferMetaFlags kBuiltinLayerMetaFlags = 0x810;

// Layer 7 gives "Builtin Layer 7" and layer 8 "User Layer 8". The strings are built once and kept,
// so pointers to their characters stay valid after the call.
const std::string& LayerFieldName(int layer)
{
    static const std::array<std::string, kLayerCount> names = []
    {
        std::array<std::string, kLayerCount> result;
        for (int i = 0; i < static_cast<int>(kLayerCount); ++i)
            result[i] = FormatString(i < kFirstUserLayer ? "Builtin Layer %d" : "User Layer %d", i);
        return result;
    }();
    return names[layer];
}

// The user tags as they are written: in number order, ending with an empty name.
std::vector<std::string> StoredUserTags()
{
    std::vector<std::string> tags;
    for (const auto& [tag, name] : GetTables().tagNamesByNumber)
    {
        if (tag >= kFirstUserTag && tag <= kLastStoredUserTag)
            tags.push_back(name);
    }
    // A list that already ends with an empty name gets no second one, so loading and saving again
    // does not lengthen it.
    if (tags.empty() || !tags.back().empty())
        tags.emplace_back();
    return tags;
}

void RegisterStoredTagsAndLayers(const std::vector<std::string>& tags,
                                 const std::string (&layers)[kLayerCount])
{
    // Entries left from an earlier load would win over the new ones and be logged as clashes.
    ResetTagsAndLayers();
    // A game object keeps its tag in 16 bits: further tags would alias
    // earlier ones.
    if (tags.size() > kMaxUserTags)
    {
        // The reset has already dropped the earlier user tags, so only the built-in ones remain;
        // the layers below are still registered.
        ErrorString(FormatString("The tag manager lists %zu tags, but a game object can carry only %zu of "
                                 "them; its tags are not used",
                                 tags.size(), kMaxUserTags));
    }
    else
    {
        // The place gives the number: the fourth entry becomes tag 20003. Empty entries are
        // registered too, so that saving keeps the places of those after them.
        for (std::size_t i = 0; i < tags.size(); ++i)
            TagManager::RegisterTag(kFirstUserTag + static_cast<int>(i), tags[i]);
    }
    // The built-in layers keep their built-in names.
    for (int layer = kFirstUserLayer; layer < static_cast<int>(kLayerCount); ++layer)
        TagManager::RegisterLayer(layer, layers[layer]);
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS(TagManager, kConcreteClass)

template <class TransferFunction> void TagManager::Transfer(TransferFunction& transfer)
{
    // The manager holds no reference.
    if constexpr (!std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        // The stream readers start from no tags; the tolerant reader keeps
        // the present ones when the data has none.
        std::vector<std::string> tags;
        if constexpr (!TransferFunction::IsReading() || std::is_same_v<TransferFunction, SafeBinaryRead>)
            tags = StoredUserTags();
        // Copies, because registration empties the tables before it uses these names.
        std::string layers[kLayerCount];
        for (int layer = 0; layer < static_cast<int>(kLayerCount); ++layer)
            layers[layer] = GetLayerName(layer);

        transfer.Transfer(tags, "tags", kTagManagerFieldMetaFlags);
        for (int layer = 0; layer < static_cast<int>(kLayerCount); ++layer)
            transfer.Transfer(layers[layer], LayerFieldName(layer).c_str(),
                              layer < kFirstUserLayer ? kBuiltinLayerMetaFlags : kTagManagerFieldMetaFlags);

        if constexpr (TransferFunction::IsReading())
            RegisterStoredTagsAndLayers(tags, layers);
    }
}

MIVRA_IMPLEMENT_SERIALIZE(TagManager)

TagManager::TagManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
}

// The reference points into the table and ends with the next reset or load; copy the name to keep
// it.
const std::string& TagManager::GetTagName(int tag)
{
    const std::map<int, std::string>& namesByNumber = GetTables().tagNamesByNumber;
    auto found = namesByNumber.find(tag);
    return found != namesByNumber.end() ? found->second : EmptyName();
}

int TagManager::GetTagNumber(const std::string& name)
{
    return FindNumber(GetTables().tagNumbersByName, name);
}

int TagManager::GetLayerNumber(const std::string& name)
{
    return FindNumber(GetTables().layerNumbersByName, name);
}

UInt32 TagManager::GetLayerMask(const std::string& name)
{
    const int layer = GetLayerNumber(name);
    // "Water" is layer 4 and gives 16. The unsigned 1 lets layer 31 reach the top bit.
    return layer >= 0 ? 1u << layer : 0;
}

const std::string& TagManager::GetLayerName(int layer)
{
    if (layer < 0 || static_cast<UInt32>(layer) >= kLayerCount)
        return EmptyName();
    return GetTables().layerNames[layer];
}

const std::string& TagManager::GetLayerNameForMask(UInt32 mask)
{
    if (mask == 0)
        return EmptyName();
    // Mask 20 has bits 2 and 4 set and a bit width of 5, which gives layer 4. Zero would give
    // index -1, hence the test above.
    return GetTables().layerNames[std::bit_width(mask) - 1];
}

std::map<int, std::string> TagManager::GetDefinedTags()
{
    std::map<int, std::string> defined;
    for (const auto& [tag, name] : GetTables().tagNamesByNumber)
    {
        // The stored list's empty entries sit in the table as well.
        if (!name.empty())
            defined.emplace(tag, name);
    }
    return defined;
}

void TagManager::RegisterTag(int tag, const std::string& name)
{
    TagAndLayerTables& tables = GetTables();
    // The name keeps its first number, but the new number still gets the name below: a user tag
    // 20000 called "Player" reads as "Player", while looking up "Player" gives 6.
    if (!tables.tagNumbersByName.emplace(name, tag).second && !name.empty())
        ReportClash("Default GameObject Tag: " + name + " already registered", kTagNameClashLine);
    // A number registered with an empty name counts as taken, unlike an unnamed layer, which can
    // be named later.
    if (!tables.tagNamesByNumber.emplace(tag, name).second)
        ReportClash("Default GameObject Tag for name: " + name + " already registered", kTagNumberClashLine);
}

void TagManager::RegisterLayer(int layer, const std::string& name)
{
    if (layer < 0 || static_cast<UInt32>(layer) >= kLayerCount)
    {
        ErrorString(FormatString("Layer %d cannot be named; layers go from 0 to 31", layer));
        return;
    }
    TagAndLayerTables& tables = GetTables();
    // Several layers may be unnamed, so a repeated empty name is no clash.
    if (!tables.layerNumbersByName.emplace(name, layer).second && !name.empty())
        ReportClash("Default GameObject BitMask: " + name + " already registered", kLayerNameClashLine);
    std::string& layerName = tables.layerNames[layer];
    if (layerName.empty())
        layerName = name;
    else
        ReportClash("Default GameObject BitMask for name: " + name + " already registered",
                    kLayerNumberClashLine);
}

void ResetTagsAndLayers()
{
    TagAndLayerTables& tables = GetTables();
    tables.tagNumbersByName.clear();
    tables.tagNamesByNumber.clear();
    tables.layerNumbersByName.clear();
    for (std::string& name : tables.layerNames)
        name.clear();

    // Numbers are given explicitly, so the order of these calls does not matter.
    TagManager::RegisterTag(kUntaggedTag, "Untagged");
    TagManager::RegisterTag(1, "Respawn");
    TagManager::RegisterTag(2, "Finish");
    TagManager::RegisterTag(3, "EditorOnly");
    TagManager::RegisterTag(5, "MainCamera");
    TagManager::RegisterTag(7, "GameController");
    TagManager::RegisterTag(6, "Player");

    // Layers 3 and 5 to 7 stay unnamed, and a load does not name them either, since it registers
    // from layer 8 on.
    TagManager::RegisterLayer(kDefaultLayer, "Default");
    TagManager::RegisterLayer(1, "TransparentFX");
    TagManager::RegisterLayer(2, "Ignore Raycast");
    TagManager::RegisterLayer(4, "Water");
}

TagManager* GetTagManager()
{
    return GetManagerOfClass<TagManager>(kTagManagerSlot);
}
