// What the Font fuzzer does not link: materials and text meshes. Neither
// class is registered, so no font finds a material and no text mesh exists;
// each stub ends the run, should one be reached.
#include "Runtime/Filters/Misc/TextMesh.h"
#include "Runtime/Shaders/Assets/Material.h"

#include <cstdio>
#include <cstdlib>

namespace
{
[[noreturn]] void NotLinked(const char* function)
{
    std::fprintf(stderr, "%s is not linked in the Font fuzzer\n", function);
    std::abort();
}
} // namespace

Texture* Material::GetTexture(FastPropertyName) const
{
    NotLinked(__func__);
}

void RebuildAllTextMeshes()
{
    NotLinked(__func__);
}
