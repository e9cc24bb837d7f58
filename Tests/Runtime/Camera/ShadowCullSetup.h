#pragma once
// What a camera at the origin looking down -z (60 degrees, square, near
// plane 0.3) hands the gathering of shadow casters, every layer seen.

#include "Runtime/Camera/RenderLoops/ShadowMaps.h"
#include "Runtime/Camera/Scene.h"

inline ShadowCullData MakeShadowCullData(float farClip)
{
    ShadowCullData data;
    Matrix4x4f worldToClip;
    worldToClip.SetPerspective(60, 1, 0.3f, farClip);
    ExtractProjectionPlanes(worldToClip, data.frustumPlanes);
    data.baseFarDistance = data.frustumPlanes[5].distance;
    data.cameraCullingMask = ~0u;
    return data;
}
