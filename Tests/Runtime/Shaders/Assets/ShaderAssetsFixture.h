#pragma once
// The object model with the shader asset classes and a shader manager in its
// slot, shaders made from text, and the objects destroyed after each test.

#include "External/shaderlang/Library/PassDevice.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

FastPropertyName Name(const char* text);

// Keeps the colour and the programs of the latest pass applied.
class ColorPassDevice : public ShaderLang::PassDevice
{
public:
    void EnableFog(const ShaderLang::FogParams&) override {}
    void DisableFog() override {}
    void SetShaders(ShaderLang::SubProgram*, ShaderLang::SubProgram*,
                    const ShaderLang::PropertySheet&) override
    {
        ++passes;
    }
    bool IsFragmentShaderActive() const override { return false; }
    void SetFFLighting(bool, bool, int) override {}
    void SetMaterial(const ShaderLang::MaterialParams&) override {}
    void SetColor(const Vector4f& value) override { color = value; }
    const DeviceBlendState* CreateBlendState(const BlendStateDesc&) override { return nullptr; }
    const DeviceDepthState* CreateDepthState(const DepthStateDesc&) override { return nullptr; }
    const DeviceRasterState* CreateRasterState(const RasterStateDesc&) override { return nullptr; }
    void SetBlendState(const DeviceBlendState*, float) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    std::unique_ptr<ShaderLang::TextureCombiners>
    CreateTextureCombiners(const std::vector<ShaderLang::TextureStage>&,
                           const ShaderLang::PropertySheet&) override
    {
        return nullptr;
    }
    void SetTextureCombiners(const ShaderLang::TextureCombiners&, const ShaderLang::PropertySheet&) override
    {
    }

    Vector4f color{0, 0, 0, 0};
    int passes = 0;
};

class ShaderAssetsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A run-time shader parsed from the text, registered with the manager.
    Shader* MakeShader(const std::string& text, bool registered = true);
    Material* MakeMaterial(Shader* shader);
    TestTexture* MakeTexture(int dimension);
    // Destroyed at the end of the test, before the manager.
    template <class T> T* Track(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }

    ScriptMapper* mapper = nullptr;

private:
    std::vector<Object*> m_Objects;
};
