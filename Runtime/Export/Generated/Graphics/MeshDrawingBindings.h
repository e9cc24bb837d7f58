#pragma once
// Graphics.DrawMesh: meshes queued by scripts for the cameras of this
// frame; Graphics.SetupVertexLights: a script's own fixed-function lights.

void RegisterMeshDrawingBindings();
