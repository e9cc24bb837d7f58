#pragma once
// A material of the engine's own over one of its built-in shaders, made on
// first use and made again when something destroyed it.

#include "Runtime/BaseClasses/PPtr.h"

class Material;

class BuiltinShaderMaterial
{
public:
    // The built-in resource name of the shader, such as "Internal-BlitCopy.shader".
    explicit BuiltinShaderMaterial(const char* shaderName) : m_ShaderName(shaderName) {}
    // Null when the shader cannot be loaded.
    Material* Get();
    // The material stays; the next Get makes a new one.
    void Forget() { m_Material = PPtr<Material>(); }

private:
    const char* m_ShaderName;
    // By instance ID, so that a destroyed material reads as null.
    PPtr<Material> m_Material;
};
