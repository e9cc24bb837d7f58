/*
 * Hands out keyword bits from a map built on first lookup, with the built-in names registered
 * through the same lookup as later ones. Releasing the map leaves the enabled set in
 * gShaderKeywords as it is.
 */
#include "Runtime/GfxDevice/ShaderKeywords.h"

#include <map>
#include <string>

std::uint32_t gShaderKeywords = 0;

namespace
{
using ShaderKeywordRegistry = std::map<std::string, int, std::less<>>;

// Constant-initialised: usable from any source file's static set-up.
ShaderKeywordRegistry* g_Keywords = nullptr;

// Index 31 is never stored: it is the bit every name past the limit shares.
const int kMaxStoredKeywords = 31;

// The position here becomes the keyword's bit, so reordering the names changes their indices.
const char* const kBuiltinShaderKeywords[] = {
    "SPOT",           "DIRECTIONAL",   "DIRECTIONAL_COOKIE", "POINT",          "POINT_COOKIE",
    "SHADOWS_OFF",    "SHADOWS_DEPTH", "SHADOWS_SCREEN",     "SHADOWS_CUBE",   "SHADOWS_SOFT",
    "SHADOWS_NATIVE", "LIGHTMAP_OFF",  "LIGHTMAP_ON",        "VERTEXLIGHT_ON", "SOFTPARTICLES_ON",
};

void RegisterBuiltinShaderKeywords()
{
    // Must be set before the loop: the lookup calls this function again while the pointer is null.
    g_Keywords = new ShaderKeywordRegistry;
    for (const char* keyword : kBuiltinShaderKeywords)
        GetShaderKeywordIndex(keyword);
}
} // namespace

int GetShaderKeywordIndex(std::string_view name)
{
    if (g_Keywords == nullptr)
        RegisterBuiltinShaderKeywords();

    auto found = g_Keywords->find(name);
    if (found != g_Keywords->end())
        return found->second;

    // Names are never removed singly, so the count is the next free index: with 31 stored, 0 to 30
    // are taken and a new name gets 31.
    const int count = static_cast<int>(g_Keywords->size());
    if (count >= kMaxStoredKeywords)
        return count;
    g_Keywords->emplace(std::string(name), count);
    return count;
}

void ReleaseShaderKeywordRegistry()
{
    delete g_Keywords;
    g_Keywords = nullptr;
}
