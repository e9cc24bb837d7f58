#include "Runtime/Misc/Player/MeshDrawingBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"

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
// the frame. Property blocks are not carried: these renderers draw with the
// material alone.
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
    RegisterInternalCall<&SetupScriptLights>("MivraEngine.Graphics::SetupVertexLights");
}
