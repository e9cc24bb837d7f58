// Applying one compiled pass (ARB programs with their variant cached, state
// blocks already current) on the offscreen GL device, against setting the
// same three state blocks alone: what the rest of a pass costs per draw.
#include "External/shaderlang/Library/ConvertShader.h"
#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "External/shaderlang/Library/opengl/GLShaderDevice.h"
#include "External/shaderlang/Library/opengl/GfxPassDevice.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace
{
// Applications per benchmark iteration. Both cases loop this often and report iterations times
// this number as items, so their per-item rates compare directly.
constexpr int kApplications = 100000;

// The Vector line ties _Color to slot 0, which the fragment program reads as program.local[0], so
// an application has a parameter to handle besides the programs and state blocks.
const char kShader[] = R"(Shader "Bench" { SubShader { Pass {
    Blend SrcAlpha OneMinusSrcAlpha ZWrite Off Cull Front
    Program "vp" { SubProgram "opengl " { "!!ARBvp1.0
MOV result.position, vertex.position;
END
" } }
    Program "fp" { SubProgram "opengl " { Vector 0 [_Color] "!!ARBfp1.0
PARAM c = program.local[0];
MOV result.color, c;
END
" } }
} } })";

struct Setup
{
    // The order matters: the GL device comes first because gGraphicsCaps and GetGfxDevice() feed
    // the pass device, and the shader device is built on the pass device. Without a device or a
    // compiled shader there is nothing to measure, so either failure aborts the run.
    Setup()
    {
        // Chosen before InitializeGfxDevice, so that the device starts on the offscreen context.
        SetUseOffscreenMasterContext(true);
        if (!InitializeGfxDevice())
            std::abort();
        ShaderLang::InitializeGlobalPropertySheet();
        passDevice = std::make_unique<ShaderLang::GfxPassDevice>(
            GetGfxDevice(), ShaderLang::GetTextureStageCaps(gGraphicsCaps));
        shaderDevice = std::make_unique<ShaderLang::GLShaderDevice>(gGraphicsCaps, *passDevice);
        std::unique_ptr<ShaderLang::ParserShader> parsed;
        ShaderErrors errors;
        shader = ShaderLang::CompileShader(kShader, std::strlen(kShader), parsed, errors, *shaderDevice);
        if (shader == nullptr)
            std::abort();
        pass = shader->GetSubShaders()[0]->GetPasses()[0];
        // The first application makes the blocks and binds the programs.
        pass->Apply(sheet, *passDevice, 0);
    }

    // Members are destroyed in reverse order, so the shader goes before the shader device it was
    // compiled with, and that before the pass device it was constructed from. Keep this order.
    std::unique_ptr<ShaderLang::GfxPassDevice> passDevice;
    std::unique_ptr<ShaderLang::GLShaderDevice> shaderDevice;
    std::unique_ptr<ShaderLang::IntShader> shader;
    ShaderLang::PropertySheet sheet;
    // Not owned: it points into shader and is valid only while shader lives.
    ShaderLang::Pass* pass = nullptr;
};

Setup& GetSetup()
{
    // Built on the first call and shared by both benchmarks. Each calls GetSetup before its timed
    // loop, so compiling and the first application stay out of the figures.
    static Setup setup;
    return setup;
}

void ApplyPass(benchmark::State& state)
{
    Setup& setup = GetSetup();
    for (auto _ : state)
    {
        for (int i = 0; i < kApplications; ++i)
            benchmark::DoNotOptimize(setup.pass->Apply(setup.sheet, *setup.passDevice, 0));
    }
    state.SetItemsProcessed(state.iterations() * kApplications);
}
BENCHMARK(ApplyPass)->Unit(benchmark::kMillisecond);

void SetStateBlocksOnly(benchmark::State& state)
{
    // Must come before GetGfxDevice(), since the first GetSetup call is what initializes the
    // device when this benchmark runs alone.
    Setup& setup = GetSetup();
    GfxDevice& device = GetGfxDevice();
    const ShaderLang::Pass& pass = *setup.pass;
    // The blocks come from the pass's own descriptions and are made before the loop, so only the
    // three Set calls are timed.
    const DeviceBlendState* blend = device.CreateBlendState(pass.blend);
    const DeviceDepthState* depth = device.CreateDepthState(pass.depth);
    const DeviceRasterState* raster = device.CreateRasterState(pass.raster);
    for (auto _ : state)
    {
        for (int i = 0; i < kApplications; ++i)
        {
            device.SetBlendState(blend, 0.0f);
            device.SetDepthState(depth);
            device.SetRasterState(raster);
        }
    }
    state.SetItemsProcessed(state.iterations() * kApplications);
}
BENCHMARK(SetStateBlocksOnly)->Unit(benchmark::kMillisecond);
} // namespace
