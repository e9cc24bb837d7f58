#pragma once
// The script calls of Renderer and Skybox.

void RegisterRendererBindings();
