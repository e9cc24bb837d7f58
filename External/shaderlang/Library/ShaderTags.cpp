#include "External/shaderlang/Library/ShaderTags.h"

#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace ShaderLang
{
namespace
{
struct LessNoCase
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) {
                                                return static_cast<unsigned char>(LowerCaseChar(x)) <
                                                       static_cast<unsigned char>(LowerCaseChar(y));
                                            });
    }
};

struct TagTable
{
    std::map<std::string, int, LessNoCase> ids;
    std::vector<std::string> names;
};

TagTable& GetTagTable()
{
    static TagTable table;
    return table;
}
} // namespace

int GetShaderTagID(const std::string& text)
{
    TagTable& table = GetTagTable();
    const auto [it, inserted] = table.ids.try_emplace(text, static_cast<int>(table.names.size()));
    if (inserted)
        table.names.push_back(text);
    return it->second;
}

const std::string& GetShaderTagName(int tagID)
{
    static const std::string kUnknown = "<unknown tag>";
    const TagTable& table = GetTagTable();
    if (tagID < 0 || tagID >= static_cast<int>(table.names.size()))
        return kUnknown;
    return table.names[tagID];
}

void ClearShaderTags()
{
    TagTable& table = GetTagTable();
    table.ids.clear();
    table.names.clear();
}

bool ParseRenderQueue(const std::string& text, int& queue)
{
    static const struct
    {
        const char* name;
        int queue;
    } kQueues[] = {{"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000}};

    const std::string upper = UpperCaseCopy(text);
    for (const auto& entry : kQueues)
    {
        const std::string name = entry.name;
        if (upper.compare(0, name.size(), name) != 0)
            continue;
        if (upper.size() == name.size())
        {
            queue = entry.queue;
            return true;
        }
        // The offset ends at a NUL as a C conversion would.
        const char* rest = upper.c_str() + name.size();
        char* end = nullptr;
        const long offset = std::strtol(rest, &end, 10);
        if (end == rest)
            continue;
        const long clamped = std::clamp<long>(offset, -1000000000L, 1000000000L);
        queue = entry.queue + static_cast<int>(clamped);
        return true;
    }
    return false;
}
} // namespace ShaderLang
