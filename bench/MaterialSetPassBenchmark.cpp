// Drawing with a material: each draw applies a property block and the
// material's pass, against applying the same pass with a ready sheet. With
// nothing changed between draws, no material sheet is rebuilt ("rebuilds").
#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/TestSupport/Graphics/ColorPassDevice.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
constexpr const char* kTintedText = R"(Shader "Tinted" {
    Properties { _Color ("Main Color", Color) = (1, 1, 1, 1) _MainTex ("Base", 2D) = "white" {} }
    SubShader { Pass { Color [_Color] SetTexture [_MainTex] { combine texture * primary } } }
})";

Shader* MakeShader()
{
    StartObjectModel<Shader, Material>();
    static Shader* shader = nullptr;
    if (shader == nullptr)
    {
        shader = NewObject<Shader>();
        shader->SetScriptText(kTintedText);
    }
    return shader;
}

void BM_RawPassApply(benchmark::State& state)
{
    Shader* shader = MakeShader();
    ColorPassDevice device;
    ShaderLang::Pass& pass = *shader->GetRuntimeShader()->GetSubShaders()[0]->GetPasses()[0];
    const auto sheet = CreatePropertySheetForShader(*shader);
    for (auto _ : state)
        benchmark::DoNotOptimize(pass.Apply(*sheet, device, 0));
}
BENCHMARK(BM_RawPassApply);

void BM_MaterialSetPassWithBlock(benchmark::State& state)
{
    Shader* shader = MakeShader();
    ColorPassDevice device;
    SetShaderPassDevice(&device);
    Material* material = Material::CreateMaterial(*shader, 0);
    MaterialPropertyBlock* block = MaterialPropertyBlock::Create();
    FastPropertyName color;
    color.Init("_Color");
    block->AddVector(color, Vector4f(1, 0, 0, 1));
    material->SetPass(0);
    const int rebuildsBefore = Material::GetRebuildCount();
    for (auto _ : state)
    {
        block->ApplyTo(*material);
        benchmark::DoNotOptimize(material->SetPass(0));
    }
    state.counters["rebuilds"] = Material::GetRebuildCount() - rebuildsBefore;
    block->Release();
    SetShaderPassDevice(nullptr);
    DestroyObjectLocked(material);
}
BENCHMARK(BM_MaterialSetPassWithBlock);

// Material.SetFloat as a script makes it: the name looked up in the property
// name registry on every call, against an ID looked up once (the baseline).
void SetFloatRepeatedly(benchmark::State& state, bool byName)
{
    Material* material = Material::CreateMaterial(*MakeShader(), 0);
    const std::string name = "_Shininess";
    FastPropertyName once;
    once.Init(name.c_str());
    float value = 0.0f;
    for (auto _ : state)
    {
        FastPropertyName property = once;
        if (byName)
            property.Init(name.c_str());
        material->SetFloat(property, value);
        value += 1.0f;
    }
    DestroyObjectLocked(material);
}

void BM_MaterialSetFloatByID(benchmark::State& state)
{
    SetFloatRepeatedly(state, false);
}
BENCHMARK(BM_MaterialSetFloatByID);

void BM_MaterialSetFloatByName(benchmark::State& state)
{
    SetFloatRepeatedly(state, true);
}
BENCHMARK(BM_MaterialSetFloatByName);
} // namespace
