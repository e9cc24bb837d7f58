#include "Runtime/Export/Generated/Graphics/MeshDrawingBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Export/Generated/Graphics/MaterialBindings.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshDrawing.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Shaders/Assets/MaterialPropertyBlock.h"
#include "Runtime/Utilities/LogAssert.h"

#include <mono/metadata/object.h>

#include <vector>

namespace
{
// The script's argument records, field by field; references are the
// runtime's object pointers.
struct DrawMeshArguments
{
    MonoObject* properties;
    MonoObject* material;
    MonoObject* mesh;
    MonoObject* camera;
    int layer;
    int submeshIndex;
};

struct DrawMeshTRArguments : DrawMeshArguments
{
    Quaternionf rotation;
    Vector3f position;
};

struct DrawMeshMatrixArguments : DrawMeshArguments
{
    Matrix4x4f matrix;
};

// The renderer comes from the renderers' block pool and is deleted when its
// list is cleared: the camera's after it renders, the scene's at the end of
// the frame. The property block is copied, so that the script may change
// its own block before the cameras draw.
void QueueMesh(const DrawMeshArguments& arguments, const Matrix4x4f& matrix, MonoBoolean castShadows,
               MonoBoolean receiveShadows)
{
    Camera* camera = ScriptingObjectToNativeOrNull<Camera>(arguments.camera);
    Mivra::Scene* scene = GetScene();
    if (camera == nullptr && scene == nullptr)
        return;
    Mesh* mesh = ScriptingObjectToNativeOrNull<Mesh>(arguments.mesh);
    const PPtr<Material> material(GetScriptingInstanceID(arguments.material));
    IntermediateRenderer* renderer = new IntermediateRenderer(
        matrix, mesh, material, arguments.layer, castShadows, receiveShadows, arguments.submeshIndex);
    if (arguments.properties != nullptr)
    {
        if (auto* block = static_cast<MaterialPropertyBlock*>(GetManagedRecordPointer(arguments.properties)))
        {
            MaterialPropertyBlock* copy = MaterialPropertyBlock::CreateCopy(*block);
            renderer->SetPropertyBlock(copy);
            copy->Release();
        }
    }
    if (camera != nullptr)
        camera->GetIntermediateRenderers().push_back(renderer);
    else
        scene->AddIntermediateRenderer(renderer);
}

void DrawMeshTR(const DrawMeshTRArguments* arguments, MonoBoolean castShadows, MonoBoolean receiveShadows)
{
    if (arguments == nullptr)
        RaiseNullReferenceException();
    Matrix4x4f matrix;
    matrix.SetTR(arguments->position, arguments->rotation);
    QueueMesh(*arguments, matrix, castShadows, receiveShadows);
}

void DrawMeshMatrix(const DrawMeshMatrixArguments* arguments, MonoBoolean castShadows,
                    MonoBoolean receiveShadows)
{
    if (arguments == nullptr)
        RaiseNullReferenceException();
    QueueMesh(*arguments, arguments->matrix, castShadows, receiveShadows);
}

// The mesh to draw now with the last pass's channels; null, with the
// report, when no pass was set or its channels are absent. Sub-mesh indices
// the mesh lacks (other than -1, every sub-mesh) draw nothing.
Mesh* MeshToDrawNow(MonoObject* mesh, int subMeshIndex)
{
    if (!HasUsableLastPass())
    {
        ReportLogMessage("DrawMesh requires material.SetPass before!", 0, kGraphicsReportFile, __LINE__,
                         kLogModeError, 0, 0);
        return nullptr;
    }
    Mesh* native = ScriptingObjectToNative<Mesh>(mesh);
    if (subMeshIndex < -1 || subMeshIndex >= static_cast<int>(native->GetSubMeshCount()))
        return nullptr;
    return native;
}

void DrawMeshNowTR(MonoObject* mesh, const Vector3f* position, const Quaternionf* rotation, int subMeshIndex)
{
    if (position == nullptr || rotation == nullptr)
        RaiseNullReferenceException();
    if (Mesh* native = MeshToDrawNow(mesh, subMeshIndex))
        DrawMeshNow(*GetLastPassChannels(), *native, *position, *rotation, subMeshIndex);
}

void DrawMeshNowMatrix(MonoObject* mesh, const Matrix4x4f* matrix, int subMeshIndex)
{
    if (matrix == nullptr)
        RaiseNullReferenceException();
    if (Mesh* native = MeshToDrawNow(mesh, subMeshIndex))
        DrawMeshNow(*GetLastPassChannels(), *native, *matrix, subMeshIndex);
}

// Null and dead entries are skipped without a gap; lights past the device's
// last one are left out.
void SetupScriptLights(MonoArray* lights)
{
    std::vector<Light*> list(static_cast<std::size_t>(ScriptArrayLength(lights)));
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i] = ScriptingObjectToNativeOrNull<Light>(mono_array_get(lights, MonoObject*, i));
    SetupScriptVertexLights(list);
}
} // namespace

void RegisterMeshDrawingBindings()
{
    RegisterInternalCall<&DrawMeshTR>("MivraEngine.Graphics::Internal_DrawMeshTR");
    RegisterInternalCall<&DrawMeshMatrix>("MivraEngine.Graphics::Internal_DrawMeshMatrix");
    RegisterInternalCall<&DrawMeshNowTR>("MivraEngine.Graphics::INTERNAL_CALL_Internal_DrawMeshNow1");
    RegisterInternalCall<&DrawMeshNowMatrix>("MivraEngine.Graphics::INTERNAL_CALL_Internal_DrawMeshNow2");
    RegisterInternalCall<&SetupScriptLights>("MivraEngine.Graphics::SetupVertexLights");
}
