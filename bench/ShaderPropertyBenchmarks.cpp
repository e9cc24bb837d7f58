// Property sheet lookups with the global fallback on a 24-entry sheet, against
// the same lookups in flat arrays indexed by property ID; and binding a texture
// environment that the unit already holds, against one that changed.
#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Tests/TestSupport/Graphics/GLTextureDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ShaderLang;

namespace
{
// Compares two engine paths with cheaper counterparts. For lookups, Sheets spreads the entries
// over a material sheet and the global one, and MakeFlat copies both into arrays indexed by
// property ID, so the sheet and flat benchmarks answer the same queries. For binding, ApplyToUnit
// applies one TexEnv over and over to a device it has installed globally, either untouched or
// notified of a change before each application. That loop runs on CachingDevice, which only
// records state, and on a real GL device.
constexpr int kEntries = 24;

// Half of the IDs the material holds itself; the others only the global sheet.
struct Sheets
{
    // Even entries go to the material and odd ones to the global sheet, 12 each: entry 0 puts
    // texture 100 in the material, entry 1 puts texture 101 in the global sheet. Half of the
    // lookups therefore end at the first sheet and half need the fallback.
    Sheets()
    {
        // Has to come before the loop, which dereferences GetGlobalProperties().
        InitializeGlobalPropertySheet();
        for (int i = 0; i < kEntries; ++i)
        {
            FastPropertyName name;
            name.Init(("_BenchProperty" + std::to_string(i)).c_str());
            names.push_back(name);
            const Vector4f value(float(i), 1, 2, 3);
            PropertySheet& owner = i % 2 == 0 ? material : *GetGlobalProperties();
            owner.SetVector(name, value);
            // The 2D dimension matches the one the lookups ask for; the flat baseline passes over
            // an entry of any other dimension.
            owner.GetOrCreateTexEnv(name).texEnv->SetDimensions(kTexDim2D, kTexDim2D);
            owner.GetTexEnv(name)->SetTexture(100 + i, kTexDim2D, nullptr);
        }
    }
    PropertySheet material;
    std::vector<FastPropertyName> names;
};

// Built on the first call and shared by the lookup benchmarks, so the global sheet is filled only
// once per process.
Sheets& GetSheets()
{
    static Sheets sheets;
    return sheets;
}

// The baseline: per-ID slots with a presence flag, material first, then global.
struct FlatSheet
{
    // Tells an absent vector from one that is stored as zero. A char per ID is read directly,
    // without the bit extraction of std::vector<bool>.
    std::vector<char> has;
    std::vector<Vector4f> vectors;
    // Borrowed pointers, null where the sheet has no entry; the sheet must outlive this copy.
    std::vector<TexEnv*> texEnvs;
};

void BM_SheetVectorWithGlobalFallback(benchmark::State& state)
{
    Sheets& sheets = GetSheets();
    for (auto _ : state)
    {
        for (const FastPropertyName& name : sheets.names)
            benchmark::DoNotOptimize(sheets.material.GetVectorWithGlobalFallback(name));
    }
    // Each iteration looks up all 24 names, so the item rate is per lookup and not per pass.
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_SheetVectorWithGlobalFallback);

void BM_SheetTexEnvWithGlobalFallback(benchmark::State& state)
{
    Sheets& sheets = GetSheets();
    for (auto _ : state)
    {
        for (const FastPropertyName& name : sheets.names)
            benchmark::DoNotOptimize(sheets.material.GetTexEnvWithGlobalFallback(name, kTexDim2D));
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_SheetTexEnvWithGlobalFallback);

// Walks the sheet's vectors and fetches the texture environment under the same ID, so a texture
// without a vector is not copied; Sheets gives every name both. Size must be greater than every
// vector ID in the sheet, as the IDs index the arrays directly.
FlatSheet MakeFlat(const PropertySheet& sheet, int size)
{
    FlatSheet flat{std::vector<char>(size, 0), std::vector<Vector4f>(size),
                   std::vector<TexEnv*>(size, nullptr)};
    for (int i = 0; i < sheet.GetVectors().Size(); ++i)
    {
        const int id = sheet.GetVectors().IDAt(i);
        flat.has[id] = 1;
        flat.vectors[id] = sheet.GetVectors().ValueAt(i);
        FastPropertyName name;
        name.index = id;
        flat.texEnvs[id] = sheet.GetTexEnv(name);
    }
    return flat;
}

void BM_FlatVectorWithGlobalFallback(benchmark::State& state)
{
    Sheets& sheets = GetSheets();
    // Relies on the last name having the highest index. With a last index of 40 the arrays get 41
    // slots, 0 to 40.
    const int size = sheets.names.back().index + 1;
    const FlatSheet material = MakeFlat(sheets.material, size);
    const FlatSheet global = MakeFlat(*GetGlobalProperties(), size);
    for (auto _ : state)
    {
        for (const FastPropertyName& name : sheets.names)
        {
            const int id = name.index;
            // The last operand is a temporary, so the whole expression is a value and a hit copies
            // the vector too.
            benchmark::DoNotOptimize(material.has[id] ? material.vectors[id]
                                     : global.has[id] ? global.vectors[id]
                                                      : Vector4f(0, 0, 0, 0));
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_FlatVectorWithGlobalFallback);

void BM_FlatTexEnvWithGlobalFallback(benchmark::State& state)
{
    Sheets& sheets = GetSheets();
    const int size = sheets.names.back().index + 1;
    const FlatSheet material = MakeFlat(sheets.material, size);
    const FlatSheet global = MakeFlat(*GetGlobalProperties(), size);
    // Fetched once outside the loop, so the baseline does not pay for this call on each lookup.
    TexEnv* fallback = &GetDefaultTexEnv(kTexDim2D);
    for (auto _ : state)
    {
        for (const FastPropertyName& name : sheets.names)
        {
            const int id = name.index;
            TexEnv* own = material.texEnvs[id];
            TexEnv* shared = global.texEnvs[id];
            // An own entry counts only if it exists and is 2D; otherwise the global one gets the
            // same test. For entry 1 the material slot is null, so the global environment is
            // chosen.
            benchmark::DoNotOptimize(own != nullptr && own->GetDimension() == kTexDim2D         ? own
                                     : shared != nullptr && shared->GetDimension() == kTexDim2D ? shared
                                                                                                : fallback);
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_FlatTexEnvWithGlobalFallback);

// A device that keeps what a state-caching GL device keeps per unit, without GL.
class CachingDevice final : public TextureDevice
{
public:
    // Increments first, so the IDs start at 1 and 0 is never handed out.
    int CreateTextureID() override { return ++m_LastID; }
    bool TextureExists(int) override { return true; }
    void UploadTexture2D(int, int, const std::uint8_t*, int, int, int, int, bool, int, int) override {}
    void UploadTextureCube(int, const std::uint8_t*, int, int, int, int) override {}
    void UploadTexture3D(int, const std::uint8_t*, int, int, int, int, int) override {}
    void UploadTextureSubData2D(int, int, int, int, int, int, const std::uint8_t*, int) override {}
    void DeleteTexture(int) override {}
    TextureCaps GetTextureCaps() override { return {}; }
    void ReadbackImage(ImageReference&, int, int, int, int, int, int) override {}
    void SetTextureParams(int, int, int, int, int, bool) override {}
    void SetTexture(int unit, int textureID, int dimension) override
    {
        m_Active = unit;
        m_Units[unit].textureID = textureID;
        m_Units[unit].dimension = dimension;
    }
    void ActivateTextureUnit(int unit) override { m_Active = unit; }
    void SetTextureTransform(int unit, int, int texGen, bool, const Matrix4x4f& matrix) override
    {
        std::memcpy(m_Units[unit].matrix, matrix.m_Data, sizeof(matrix.m_Data));
        m_Units[unit].texGen = texGen;
        // Makes the compiler treat the stored matrix as observed, so the copy cannot be dropped.
        benchmark::ClobberMemory();
    }
    void SetTextureBias(int unit, float bias) override { m_Units[unit].bias = bias; }
    // True only while the stamp last stored for this unit equals the given one.
    bool HasTextureOwnerStamp(int unit, const TextureUnitStamp& stamp) override
    {
        return m_Stamps[unit] == stamp;
    }
    void SetTextureOwnerStamp(int unit, const TextureUnitStamp& stamp) override { m_Stamps[unit] = stamp; }
    void SetTextureScaleOffset(int propertyID, const Vector4f& scaleOffset) override
    {
        // The modulo keeps any non-negative property ID inside the array. IDs that are
        // kMaxTextureUnits apart share a slot, which does not matter as the slots are never read
        // back.
        m_Published[propertyID % kMaxTextureUnits] = scaleOffset;
    }

private:
    struct Unit
    {
        int textureID, dimension, texGen;
        float bias;
        float matrix[16];
    };
    int m_LastID = 0;
    int m_Active = 0;
    Unit m_Units[kMaxTextureUnits] = {};
    TextureUnitStamp m_Stamps[kMaxTextureUnits];
    Vector4f m_Published[kMaxTextureUnits] = {};
};

template <bool changeEachTime> void ApplyToUnit(benchmark::State& state, TextureDevice& device)
{
    SetTextureDevice(&device);
    PropertySheet sheet;
    TexEnv texEnv;
    texEnv.SetTexture(device.CreateTextureID(), kTexDim2D, nullptr);
    texEnv.SetScale(2, 2);
    texEnv.SetOffset(0.5f, 0);
    texEnv.SetUVScale(0.5f, 0.5f);
    for (auto _ : state)
    {
        // Resolved at compile time, so the unchanged case carries no branch. The bias is 0.0f each
        // time; the call alone separates the two cases.
        if constexpr (changeEachTime)
            texEnv.OnTextureMipBiasChanged(0.0f);
        texEnv.ApplyToUnit(0, 3, sheet);
    }
    // BM_ApplyTexEnv passes a device on its own stack, so the global pointer must be cleared
    // before that device is gone.
    SetTextureDevice(nullptr);
}

template <bool changeEachTime> void BM_ApplyTexEnv(benchmark::State& state)
{
    CachingDevice device;
    ApplyToUnit<changeEachTime>(state, device);
}
BENCHMARK(BM_ApplyTexEnv<false>)->Name("BM_ApplyUnchangedTexEnv");
BENCHMARK(BM_ApplyTexEnv<true>)->Name("BM_ApplyChangedTexEnv");

// On Mesa llvmpipe: the matrix goes to GL on every changed application.
template <bool changeEachTime> void BM_ApplyTexEnvGL(benchmark::State& state)
{
    // Each instantiation has its own device, made on its first run and kept when the library calls
    // the function again to settle the iteration count.
    static GLTextureDevice device(16, 16);
    if (!device.IsValid())
    {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    ApplyToUnit<changeEachTime>(state, device);
}
BENCHMARK(BM_ApplyTexEnvGL<false>)->Name("BM_ApplyUnchangedTexEnvGL");
BENCHMARK(BM_ApplyTexEnvGL<true>)->Name("BM_ApplyChangedTexEnvGL");
} // namespace
