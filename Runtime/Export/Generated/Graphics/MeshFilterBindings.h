#pragma once
// The script calls of MeshFilter: the shared mesh and the filter's own copy.

void RegisterMeshFilterBindings();
