/*
 * Answers bounds queries by trying a renderer first and a mesh second. A shown renderer reports
 * its own box through a virtual call, so each kind of geometry can give its own. The mesh has only
 * a local box, so the world query must transform it here and needs the Transform component as
 * well.
 */
#include "Runtime/Filters/RendererBounds.h"

#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/Filters/Renderer.h"

namespace
{
// Disabled renderers still answer; hidden ones do not.
const Renderer* ShownRenderer(GameObject& gameObject)
{
    const auto* renderer = static_cast<const Renderer*>(gameObject.FindComponentOfClass(Renderer::kClassID));
    if (renderer == nullptr || !renderer->GetVisible())
        return nullptr;
    const GameObject* owner = renderer->GetGameObject();
    return owner != nullptr && owner->IsActive() ? renderer : nullptr;
}

const Mesh* FilterMesh(GameObject& gameObject)
{
    const auto* filter =
        static_cast<const MeshFilter*>(gameObject.FindComponentOfClass(MeshFilter::kClassID));
    return filter != nullptr ? static_cast<const Mesh*>(filter->GetSharedMesh()) : nullptr;
}
} // namespace

bool CalculateLocalAABB(GameObject& gameObject, AABB& out)
{
    if (const Renderer* renderer = ShownRenderer(gameObject))
    {
        renderer->GetLocalAABB(out);
        return true;
    }
    if (const Mesh* mesh = FilterMesh(gameObject))
    {
        out = mesh->m_LocalAABB;
        return true;
    }
    out = AABB(Vector3f::zero, Vector3f::zero);
    return false;
}

bool CalculateWorldAABB(GameObject& gameObject, AABB& out)
{
    if (const Renderer* renderer = ShownRenderer(gameObject))
    {
        renderer->GetWorldAABB(out);
        return true;
    }
    const Mesh* mesh = FilterMesh(gameObject);
    const auto* transform =
        static_cast<const Transform*>(gameObject.FindComponentOfClass(Transform::kClassID));
    // A mesh without a Transform gives no world box, though CalculateLocalAABB would still answer
    // from it.
    if (mesh != nullptr && transform != nullptr)
    {
        Matrix4x4f matrix;
        const int kind = transform->GetLocalToWorldMatrixAndScaleKind(matrix);
        TransformAABB(mesh->m_LocalAABB, matrix, kind, out);
        return true;
    }
    out = AABB(Vector3f::zero, Vector3f::zero);
    return false;
}

AABB GetRendererBounds(GameObject& gameObject)
{
    AABB bounds;
    // The result is dropped: without geometry the caller gets the zero box and cannot tell it from
    // a point at the origin.
    CalculateWorldAABB(gameObject, bounds);
    return bounds;
}
