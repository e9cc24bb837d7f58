/*
 * Attaches the transform, texture and lightmap settings classes to the class table in one call,
 * with Texture ahead of Texture2D and Texture2D ahead of Cubemap, so these bases precede their
 * derived classes.
 */
#include "Runtime/Graphics/GraphicsRegistration.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/MovieTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"

void AttachGraphicsClasses()
{
    AttachClass<Transform>();
    AttachClass<Texture>();
    AttachClass<Texture2D>();
    AttachClass<LightmapSettings>();
    AttachClass<Cubemap>();
    AttachClass<Texture3D>();
    AttachClass<RenderTexture>();
    AttachClass<MovieTexture>();
}
