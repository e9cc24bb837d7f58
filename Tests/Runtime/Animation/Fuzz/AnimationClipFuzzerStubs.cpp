// What the AnimationClip fuzzer does not link: the renderers and materials
// that material curves write to. Their classes are not registered, so no
// curve ever binds to one; each stub ends the run, should one be reached.
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Shaders/Assets/Material.h"

#include <cstdio>
#include <cstdlib>

namespace
{
[[noreturn]] void NotLinked(const char* function)
{
    std::fprintf(stderr, "%s is not linked in the AnimationClip fuzzer\n", function);
    std::abort();
}
} // namespace

Material* InstantiateMaterialForOwner(Material*, Object*, bool)
{
    NotLinked(__func__);
}

void Material::SetFloat(FastPropertyName, float)
{
    NotLinked(__func__);
}

void Material::SetColorComponent(FastPropertyName, int, float)
{
    NotLinked(__func__);
}

void Material::SetTextureRotation(FastPropertyName, float)
{
    NotLinked(__func__);
}

void Material::SetTextureScaleOffsetComponent(FastPropertyName, int, float)
{
    NotLinked(__func__);
}

void Renderer::SetMaterial(PPtr<Material>, int)
{
    NotLinked(__func__);
}
