// Looking up a registered property name, against a bare hash map of the same
// names without the registry's lock.
#include "Runtime/GfxDevice/BuiltinPropertyNames.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>

namespace
{
// The engine's built-in shader globals.
const std::span<const char* const> kNames = GetBuiltinPropertyNames();

void BM_RegistryLookup(benchmark::State& state)
{
    // Registers the names before timing, so the loop below measures lookups of names already
    // known.
    for (const char* name : kNames)
        FastPropertyName().Init(name);
    for (auto _ : state)
        for (const char* name : kNames)
        {
            // A fresh object per lookup, so no index carries over from the previous name.
            FastPropertyName property;
            property.Init(name);
            benchmark::DoNotOptimize(property.index);
        }
    state.SetItemsProcessed(state.iterations() * kNames.size());
}
BENCHMARK(BM_RegistryLookup);

// With is_transparent here and std::equal_to<> in the map, find accepts a string_view without
// building a std::string.
struct NameHash
{
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};

void BM_UnorderedMapBaseline(benchmark::State& state)
{
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> indices;
    // The size before insertion becomes the index: 0, 1, 2 and so on. A repeated name would keep
    // its first index.
    for (const char* name : kNames)
        indices.emplace(name, static_cast<int>(indices.size()));
    for (auto _ : state)
        for (const char* name : kNames)
        {
            // Dereferenced without an end check because the map was filled from this same list.
            int index = indices.find(std::string_view(name))->second;
            benchmark::DoNotOptimize(index);
        }
    state.SetItemsProcessed(state.iterations() * kNames.size());
}
BENCHMARK(BM_UnorderedMapBaseline);
} // namespace
