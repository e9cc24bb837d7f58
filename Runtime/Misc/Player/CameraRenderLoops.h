#pragma once
// Connects camera rendering to the render loops and the renderers' queue,
// which sit above the camera library.

// One render loop per camera, the skybox, the render manager's renderables
// and the renderer queue update before immediate and cube-map renders.
void InstallCameraRenderLoops();
// Deletes every camera's loop and removes the hooks.
void RemoveCameraRenderLoops();
