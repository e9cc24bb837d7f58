#pragma once
// Where meshes get their vertex buffers: the graphics device registers
// itself while it exists, so meshes can be made and read without one.
// Main thread only.

class VBO;

class VertexBufferSource
{
public:
    virtual ~VertexBufferSource() = default;
    virtual VBO* CreateVBO() = 0;
    virtual void DeleteVBO(VBO* vbo) = 0;
};

// Null while there is no device.
void SetVertexBufferSource(VertexBufferSource* source);
VertexBufferSource* GetVertexBufferSource();
