#pragma once
// Graphics.DrawMesh: meshes queued by scripts for the cameras of this frame.

void RegisterMeshDrawingBindings();
