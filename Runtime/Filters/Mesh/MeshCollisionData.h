#pragma once
// How a mesh reaches the physics layer's cooking: the physics layer installs
// it at start-up, and a mesh cooks nothing while none is installed. The
// cooked kit mesh stays opaque here.

#include <cstdint>
#include <memory>

class KitCollisionMesh;
class MemoryStream;
struct Vector3f;

struct CollisionMeshDesc
{
    const Vector3f* points = nullptr;
    std::uint32_t pointCount = 0;
    const std::uint32_t* triangles = nullptr;
    std::uint32_t triangleCount = 0;
    bool flipNormals = false;
};

class CollisionMeshCooking
{
public:
    // Safe on the loading thread: true when cooked into the stream.
    virtual bool Cook(bool convex, const CollisionMeshDesc& desc, MemoryStream& stream) = 0;
    // Main thread: the kit mesh read from a cooked stream, or null.
    virtual std::shared_ptr<KitCollisionMesh> Create(bool convex, MemoryStream& stream) = 0;

protected:
    ~CollisionMeshCooking() = default;
};

void SetCollisionMeshCooking(CollisionMeshCooking* cooking);
CollisionMeshCooking* GetCollisionMeshCooking();
