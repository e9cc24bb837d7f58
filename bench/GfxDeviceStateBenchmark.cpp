// State blocks on the offscreen GL device: applications cycling over four
// blend, depth and raster combinations (changing every time, and in runs of
// four), against issuing the same GL state calls every time; and re-applying
// the block already current. Read the results with --benchmark_out: the
// device's first log line sends the console to the player log.
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// State applications in one benchmark iteration. Both the device loop and the raw GL loop use it,
// so their times per iteration compare directly.
constexpr int kApplications = 1000000;
constexpr int kCombinations = 4;

// The alpha reference stands beside the blend description because SetBlendState takes it as a
// separate argument and it is not part of the created block.
struct Combination
{
    BlendStateDesc blend;
    DepthStateDesc depth;
    RasterStateDesc raster;
    float alphaRef;
};

// Opaque, alpha-blended, additive without depth writes, alpha-tested with
// polygon offset and no culling.
Combination MakeCombination(int index)
{
    // The descriptions start from their own defaults and each case changes only the fields it
    // names. Index 0 takes the default branch and returns them as they are.
    Combination c;
    c.alphaRef = 0.0f;
    switch (index)
    {
    case 1:
        c.blend.srcBlend = kBlendSrcAlpha;
        c.blend.dstBlend = kBlendOneMinusSrcAlpha;
        c.depth.depthFunc = kFuncLEqual;
        break;
    case 2:
        c.blend.srcBlend = kBlendOne;
        c.blend.dstBlend = kBlendOne;
        c.depth.depthWrite = false;
        c.raster.cullMode = kCullFront;
        break;
    case 3:
        c.blend.alphaTest = kFuncGreater;
        c.alphaRef = 0.5f;
        c.raster.cullMode = kCullOff;
        c.raster.depthBias = 1;
        c.raster.slopeScaledDepthBias = 1.0f;
        break;
    default:
        break;
    }
    return c;
}

// The same index selects matching entries in all four arrays. The descriptions are kept next to
// the device's blocks so that the raw GL path can issue the same state without asking the device.
struct Blocks
{
    const DeviceBlendState* blend[kCombinations];
    const DeviceDepthState* depth[kCombinations];
    const DeviceRasterState* raster[kCombinations];
    Combination combination[kCombinations];
};

Blocks& GetBlocks()
{
    // Built once, on the first call, which also creates the device. A benchmark therefore has to
    // call GetBlocks before GetGfxDevice.
    static Blocks blocks = []
    {
        // The offscreen context is chosen before the device is initialized, since initialization
        // is what uses the choice.
        SetUseOffscreenMasterContext(true);
        if (!InitializeGfxDevice())
            std::abort();
        GfxDevice& device = GetGfxDevice();
        Blocks made;
        for (int i = 0; i < kCombinations; ++i)
        {
            made.combination[i] = MakeCombination(i);
            made.blend[i] = device.CreateBlendState(made.combination[i].blend);
            made.depth[i] = device.CreateDepthState(made.combination[i].depth);
            made.raster[i] = device.CreateRasterState(made.combination[i].raster);
        }
        return made;
    }();
    return blocks;
}

// Each combination for a run of draws before the next one comes.
void DeviceStateBlocks(benchmark::State& state)
{
    Blocks& blocks = GetBlocks();
    GfxDevice& device = GetGfxDevice();
    const int runLength = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        for (int i = 0; i < kApplications; ++i)
        {
            // Division comes first, then the remainder. With a run length of 4, applications 0 to
            // 3 use combination 0, 4 to 7 use combination 1, and 16 starts again at 0. With a run
            // length of 1 the combination changes every time.
            const int c = i / runLength % kCombinations;
            device.SetBlendState(blocks.blend[c], blocks.combination[c].alphaRef);
            device.SetDepthState(blocks.depth[c]);
            device.SetRasterState(blocks.raster[c]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kApplications);
}
BENCHMARK(DeviceStateBlocks)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

GLenum CompareGL(int function)
{
    // GL numbers its comparison functions consecutively from GL_NEVER, so 1 becomes GL_NEVER and 2
    // becomes GL_LESS. Zero would land just below GL_NEVER, which is no comparison function, so a
    // disabled function must not be passed in.
    return GL_NEVER + function - 1;
}

// What applying a combination takes in GL when nothing is remembered.
void SetRawGLState(const Combination& c)
{
    gGL->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // A source factor of one with a destination factor of zero simply replaces the colour, so
    // blending can be turned off.
    if (c.blend.srcBlend == kBlendOne && c.blend.dstBlend == kBlendZero)
        gGL->Disable(GL_BLEND);
    else
    {
        // Only the factors MakeCombination uses are told apart: anything but kBlendOne becomes
        // source alpha or one minus source alpha. A combination with another factor needs its own
        // mapping here. Alpha uses one and zero, so the source alpha is written unblended.
        gGL->BlendFuncSeparateEXT(c.blend.srcBlend == kBlendOne ? GL_ONE : GL_SRC_ALPHA,
                                  c.blend.dstBlend == kBlendOne ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                  GL_ZERO);
        gGL->Enable(GL_BLEND);
    }
    if (c.blend.alphaTest != kFuncDisabled)
    {
        gGL->AlphaFunc(CompareGL(c.blend.alphaTest), c.alphaRef);
        gGL->Enable(GL_ALPHA_TEST);
    }
    else
        gGL->Disable(GL_ALPHA_TEST);
    gGL->DepthFunc(CompareGL(c.depth.depthFunc));
    // The test stays enabled for every combination, because GL writes no depth while it is
    // disabled, whatever the depth mask says.
    gGL->Enable(GL_DEPTH_TEST);
    gGL->DepthMask(c.depth.depthWrite ? GL_TRUE : GL_FALSE);
    if (c.raster.cullMode == kCullOff)
        gGL->Disable(GL_CULL_FACE);
    else
    {
        gGL->CullFace(c.raster.cullMode == kCullFront ? GL_FRONT : GL_BACK);
        gGL->Enable(GL_CULL_FACE);
    }
    // GL takes the slope factor first and the constant units second. Combination 3 passes 1.0 for
    // both.
    gGL->PolygonOffset(c.raster.slopeScaledDepthBias, static_cast<float>(c.raster.depthBias));
    if (c.raster.depthBias != 0)
        gGL->Enable(GL_POLYGON_OFFSET_FILL);
    else
        gGL->Disable(GL_POLYGON_OFFSET_FILL);
}

// The combination changes with every application, so this is the counterpart of DeviceStateBlocks
// with a run length of 1.
void RawGLCallsBaseline(benchmark::State& state)
{
    Blocks& blocks = GetBlocks();
    for (auto _ : state)
    {
        for (int i = 0; i < kApplications; ++i)
            SetRawGLState(blocks.combination[i % kCombinations]);
    }
    state.SetItemsProcessed(state.iterations() * kApplications);
}
BENCHMARK(RawGLCallsBaseline)->Unit(benchmark::kMillisecond);

void ReapplyingTheCurrentBlock(benchmark::State& state)
{
    Blocks& blocks = GetBlocks();
    GfxDevice& device = GetGfxDevice();
    // Applied once before timing, so that even the first timed call finds this block current.
    device.SetBlendState(blocks.blend[1], 0.0f);
    for (auto _ : state)
    {
        device.SetBlendState(blocks.blend[1], 0.0f);
        // Makes the compiler assume that memory is read here, so it cannot merge or drop stores
        // from repeated identical calls.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReapplyingTheCurrentBlock);
} // namespace
