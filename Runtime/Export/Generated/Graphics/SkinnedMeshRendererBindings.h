#pragma once
// SkinnedMeshRenderer: its mesh, bones and skinning settings.

void RegisterSkinnedMeshRendererBindings();
