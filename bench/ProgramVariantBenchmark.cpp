// Choosing a program's keyword variant: the cached case, where the keyword set
// is the one of the previous draw, is the baseline for a set that changes on
// every draw (and so scores all variants each time).
#include "External/shaderlang/Library/Program.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
class BenchDeviceProgram : public ShaderLang::VariantDeviceProgram
{
public:
    bool IsSupported() const override { return true; }
    const ChannelAssigns* GetChannelAssigns() const override { return nullptr; }
    const GpuProgramParameters* GetParams() const override { return nullptr; }
};

// Variants of a forward-lit program: five light types by three shadow and
// two lightmap choices.
ShaderLang::Program* MakeLitProgram()
{
    auto* program = new ShaderLang::Program;
    for (int light = 0; light < 5; ++light)
    {
        for (int shadow = 5; shadow < 8; ++shadow)
        {
            for (int lightmap = 11; lightmap < 13; ++lightmap)
            {
                auto variant =
                    std::make_unique<ShaderLang::SubProgram>(std::make_unique<BenchDeviceProgram>());
                variant->keywordMask = (1u << light) | (1u << shadow) | (1u << lightmap);
                program->AddSubProgram(std::move(variant));
            }
        }
    }
    return program;
}

const std::uint32_t kKeywordSets[2] = {(1u << 1) | (1u << 5) | (1u << 11),
                                       (1u << 3) | (1u << 7) | (1u << 12)};

void BM_SelectCached(benchmark::State& state)
{
    ShaderLang::Program* program = MakeLitProgram();
    for (auto _ : state)
        benchmark::DoNotOptimize(program->SelectSubProgram(kKeywordSets[0]));
    program->Release();
}
BENCHMARK(BM_SelectCached);

void BM_SelectChangingKeywords(benchmark::State& state)
{
    ShaderLang::Program* program = MakeLitProgram();
    int draw = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(program->SelectSubProgram(kKeywordSets[++draw & 1]));
    program->Release();
}
BENCHMARK(BM_SelectChangingKeywords);
} // namespace
