#include "Runtime/Graphics/GraphicsRegistration.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"

void AttachGraphicsClasses()
{
    AttachClass<Transform>();
    AttachClass<Texture>();
    AttachClass<Texture2D>();
    AttachClass<LightmapSettings>();
    AttachClass<RenderTexture>();
}
