/*
 * Registers the texture, mesh, render texture and movie texture calls, one registrar after
 * another.
 */
#include "Runtime/Export/Generated/Graphics/GraphicsBindings.h"

#include "Runtime/Export/Generated/Graphics/GraphicsBindingSupport.h"

void RegisterGraphicsBindings()
{
    RegisterTextureBindings();
    RegisterMeshBindings();
    RegisterRenderTextureBindings();
    RegisterMovieTextureBindings();
}
