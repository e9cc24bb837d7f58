/*
 * Attaches three asset classes through one AttachClass call per type, named as template argument,
 * and keeps no state itself.
 */
#include "Runtime/Shaders/Assets/ShaderAssetsRegistration.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"

void AttachShaderAssetClasses()
{
    AttachClass<Shader>();
    AttachClass<Material>();
    AttachClass<ScriptMapper>();
}
