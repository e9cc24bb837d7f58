// Mesh: creation, vertex channels, triangles and sub-meshes, bounds, skin
// and combining. The mesh's own setters check lengths and indices and
// report; nothing here raises for them.

#include "Runtime/Export/Generated/Graphics/GraphicsBindingSupport.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshCombiner.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Utilities/LogAssert.h"

#include <vector>

namespace
{
// The pointer is dereferenced without a test here, so a script object with no native mesh has to
// be dealt with inside ScriptingObjectToNative. Code that accepts a missing mesh, such as
// CombineIntoMesh for its entries, uses ScriptingObjectToNativeOrNull instead.
Mesh& Self(MonoObject* self)
{
    return *ScriptingObjectToNative<Mesh>(self);
}

// The script object exists before its native mesh does, so this call cannot go through Self and
// tests for null itself. The mesh gets its defaults before it is bound to the wrapper.
void CreateMesh(MonoObject* self)
{
    if (self == nullptr)
        RaiseNullReferenceException();
    Mesh* mesh =
        static_cast<Mesh*>(Object::CreateObjectByClassID(Mesh::kClassID, 0, nullptr, kCreateObjectDefault));
    mesh->ResetToDefaults();
    BindManagedWrapper(self, mesh);
    mesh->OnAfterLoad(4);
}

void Clear(MonoObject* self)
{
    Self(self).Clear();
}

// An empty channel gives an empty array, whatever the vertex count.
template <class T> MonoArray* ChannelToArray(const std::vector<T>& channel, int commonClass)
{
    // The length comes from the channel itself and not from the vertex count, which is why bind
    // poses can use this path too. T must have the memory layout of the managed class that
    // commonClass selects, because the elements are taken as a raw buffer and nothing here
    // compares the two.
    return CreateManagedArrayFromBuffer(channel.data(), int(channel.size()),
                                        GetGraphicsCommonClass(commonClass));
}

// Channel is a pointer to a data member of Mesh, so each registration below picks a field and its
// managed element class together. A wrong pair would still compile.
template <auto Channel, int CommonClass> MonoArray* GetChannel(MonoObject* self)
{
    return ChannelToArray(Self(self).*Channel, CommonClass);
}

// Setter is a member function taking a pointer and an element count. The array has no null test
// here, unlike in SetRequiredChannel, and its elements are read as T without a check of their
// managed type.
template <class T, auto Setter> void SetChannel(MonoObject* self, MonoArray* values)
{
    (Self(self).*Setter)(ScriptArrayElements<T>(values), size_t(ScriptArrayLength(values)));
}

// Positions and tangents may not be taken away by a null array.
template <class T, auto Setter> void SetRequiredChannel(MonoObject* self, MonoArray* values)
{
    // Raised before the setter runs, so the mesh keeps its channel. An array of length zero is not
    // null and passes on to the setter.
    if (values == nullptr)
        RaiseNullReferenceException();
    SetChannel<T, Setter>(self, values);
}

// The mesh stores packed colours while scripts expect floating-point ones, so GetChannel cannot
// serve here and each colour is unpacked into a temporary vector first. Values read back therefore
// have the precision of the packed form, not that of the array a script once assigned.
MonoArray* GetColors(MonoObject* self)
{
    const Mesh& mesh = Self(self);
    std::vector<ColorRGBAf> colors;
    colors.reserve(mesh.m_Colors.size());
    for (const ColorRGBA32& packed : mesh.m_Colors)
        colors.push_back(packed.ToColorRGBAf());
    return ChannelToArray(colors, kCommonColor);
}

void GetBounds(MonoObject* self, AABB* bounds)
{
    *bounds = Self(self).m_LocalAABB;
}

// Writing goes through the mesh's setter, while GetBounds reads the field directly.
void SetBounds(MonoObject* self, const AABB* bounds)
{
    Self(self).SetBounds(*bounds);
}

// Operation is any Mesh member function that takes no arguments; Optimize is registered through
// this template as well.
template <auto Operation> void Recalculate(MonoObject* self)
{
    (Self(self).*Operation)();
}

// The unsigned indices are handed over as the script's signed integers of the same size, with
// their bits unchanged. Index 5 stays 5; only values above 2147483647 would turn negative.
MonoArray* IndicesToArray(const std::vector<UInt32>& indices)
{
    return ChannelToArray(indices, kCommonInt32);
}

MonoArray* GetAllTriangles(MonoObject* self)
{
    std::vector<UInt32> indices;
    Self(self).GetAllTriangles(indices);
    return IndicesToArray(indices);
}

// A negative sub-mesh index is out of range like any other.
template <auto Getter> MonoArray* GetSubMeshIndices(MonoObject* self, int subMesh)
{
    // The cast below turns -1 into 4294967295, so a single upper bound test in the getter is
    // enough to catch negative indices. If the getter adds nothing, the vector stays empty and the
    // script receives an empty array, not null.
    std::vector<UInt32> indices;
    (Self(self).*Getter)(indices, size_t(unsigned(subMesh)));
    return IndicesToArray(indices);
}

// Shared by all the triangle setters, which differ only in sub-mesh and flags. The elements are
// read as unsigned, so a script's -1 arrives as 4294967295. The result tells whether the indices
// were accepted; the callers here drop it, since the mesh reports refusals itself.
bool StoreIndices(Mesh& mesh, MonoArray* indices, int subMesh, int flags)
{
    return mesh.SetIndices(ScriptArrayElements<UInt32>(indices), size_t(ScriptArrayLength(indices)),
                           size_t(unsigned(subMesh)), flags);
}

// Every other sub-mesh goes first, also when the indices are refused.
void SetAllTriangles(MonoObject* self, MonoArray* indices)
{
    Mesh& mesh = Self(self);
    // Setting the count to one also makes sub-mesh 0 exist on a mesh that had none, so it must
    // come before the indices are stored.
    mesh.SetSubMeshCount(1);
    StoreIndices(mesh, indices, 0, Mesh::kRebuildCollisionTriangles);
}

// Unlike SetAllTriangles, this leaves the sub-mesh count alone, so a script that wants more
// sub-meshes sets the count first.
void SetTriangles(MonoObject* self, MonoArray* indices, int subMesh)
{
    StoreIndices(Self(self), indices, subMesh, Mesh::kRebuildCollisionTriangles);
}

void SetTrianglesDontRebuildCollisionTriangles(MonoObject* self, MonoArray* indices, MonoBoolean strip,
                                               int subMesh)
{
    // No rebuild flag is passed in either case, so collision triangles are not asked to follow the
    // new indices. Zero means a plain triangle list.
    StoreIndices(Self(self), indices, subMesh, strip ? Mesh::kIndicesAreStrip : 0);
}

void SetTriangleStrip(MonoObject* self, MonoArray* indices, int subMesh)
{
    StoreIndices(Self(self), indices, subMesh, Mesh::kIndicesAreStrip | Mesh::kRebuildCollisionTriangles);
}

int GetVertexCount(MonoObject* self)
{
    return int(Self(self).GetVertexCount());
}

int GetSubMeshCount(MonoObject* self)
{
    return int(Self(self).GetSubMeshCount());
}

// Far more sub-meshes than a mesh has vertices could never be drawn and
// would only exhaust memory.
constexpr int kMaxSubMeshCount = int(Mesh::kMaxVertexCount);

void SetSubMeshCount(MonoObject* self, int count)
{
    Mesh& mesh = Self(self);
    // The test is made on the signed value, because the cast to size_t further down would turn -1
    // into an enormous count. Both limits are allowed, and a refused count leaves the mesh as it
    // was.
    if (count < 0 || count > kMaxSubMeshCount)
    {
        ErrorString("Mesh.subMeshCount must be between 0 and " + std::to_string(kMaxSubMeshCount) + ", not " +
                    std::to_string(count) + ".");
        return;
    }
    mesh.SetSubMeshCount(size_t(count));
}

// Replaces the whole set of matrices in one call; the length is that of the array, with no
// comparison to the vertex count here.
void SetBindPoses(MonoObject* self, MonoArray* poses)
{
    Self(self).SetBindPoses(ScriptArrayElements<Matrix4x4f>(poses), size_t(ScriptArrayLength(poses)));
}

// The managed combine record: a mesh reference, a sub-mesh index and a
// matrix, in the order and with the alignment of the scripting library.
struct ScriptMeshCombineEntry
{
    // A managed reference, not a native mesh; CombineIntoMesh resolves it. The field order matters
    // because the array's memory is read directly as these records. With 8-byte pointers and a
    // 64-byte matrix aligned to 4, the fields take 8 + 4 + 64 = 76 bytes, padded to 80.
    MonoObject* mesh;
    SInt32 subMesh;
    Matrix4x4f matrix;
};

// The inputs first: the output is looked up only once they are converted.
void CombineIntoMesh(MonoObject* self, MonoArray* entries, MonoBoolean merge, MonoBoolean useMatrices)
{
    const int count = ScriptArrayLength(entries);
    // The element size is the only check that both sides agree on the record; swapped fields of
    // equal total size would pass. An empty array skips it, and the count must be tested first
    // because a null array has no class to ask for.
    if (count > 0 && mono_array_element_size(mono_object_get_class(reinterpret_cast<MonoObject*>(entries))) !=
                         int(sizeof(ScriptMeshCombineEntry)))
        RaiseMivraException("The mesh combine records of the scripting library do not match the engine's.");
    std::vector<MeshCombineInput> inputs(count);
    const ScriptMeshCombineEntry* source = ScriptArrayElements<ScriptMeshCombineEntry>(entries);
    for (int i = 0; i < count; ++i)
    {
        // A null or destroyed mesh becomes a null input instead of raising, and keeps its place in
        // the list. CombineMeshes therefore has to accept inputs without a mesh.
        inputs[i].mesh = ScriptingObjectToNativeOrNull<Mesh>(source[i].mesh);
        inputs[i].subMesh = source[i].subMesh;
        inputs[i].matrix = source[i].matrix;
    }
    CombineMeshes(inputs, Self(self), merge, useMatrices);
}
} // namespace

// Binds each function to the full name of its managed method. The names carry no parameter list,
// so a changed signature here must be matched by hand in the scripting library.
void RegisterMeshBindings()
{
    RegisterInternalCall<&CreateMesh>("MivraEngine.Mesh::Internal_Create");
    RegisterInternalCall<&Clear>("MivraEngine.Mesh::INTERNAL_CALL_Clear");
    RegisterInternalCall<&GetChannel<&Mesh::m_Vertices, kCommonVector3>>("MivraEngine.Mesh::get_vertices");
    RegisterInternalCall<&SetRequiredChannel<Vector3f, &Mesh::SetVertices>>("MivraEngine.Mesh::set_vertices");
    RegisterInternalCall<&GetChannel<&Mesh::m_Normals, kCommonVector3>>("MivraEngine.Mesh::get_normals");
    RegisterInternalCall<&SetChannel<Vector3f, &Mesh::SetNormals>>("MivraEngine.Mesh::set_normals");
    RegisterInternalCall<&GetChannel<&Mesh::m_Tangents, kCommonVector4>>("MivraEngine.Mesh::get_tangents");
    RegisterInternalCall<&SetRequiredChannel<Vector4f, &Mesh::SetTangents>>("MivraEngine.Mesh::set_tangents");
    RegisterInternalCall<&GetChannel<&Mesh::m_UV, kCommonVector2>>("MivraEngine.Mesh::get_uv");
    RegisterInternalCall<&SetChannel<Vector2f, &Mesh::SetUV>>("MivraEngine.Mesh::set_uv");
    // Scripts count the UV sets from one and the mesh from zero, so uv2 is m_UV1.
    RegisterInternalCall<&GetChannel<&Mesh::m_UV1, kCommonVector2>>("MivraEngine.Mesh::get_uv2");
    RegisterInternalCall<&SetChannel<Vector2f, &Mesh::SetUV1>>("MivraEngine.Mesh::set_uv2");
    RegisterInternalCall<&GetColors>("MivraEngine.Mesh::get_colors");
    RegisterInternalCall<&SetChannel<ColorRGBAf, &Mesh::SetColors>>("MivraEngine.Mesh::set_colors");
    RegisterInternalCall<&GetBounds>("MivraEngine.Mesh::INTERNAL_get_bounds");
    RegisterInternalCall<&SetBounds>("MivraEngine.Mesh::INTERNAL_set_bounds");
    RegisterInternalCall<&Recalculate<&Mesh::RecalculateBounds>>(
        "MivraEngine.Mesh::INTERNAL_CALL_RecalculateBounds");
    RegisterInternalCall<&Recalculate<&Mesh::RecalculateNormals>>(
        "MivraEngine.Mesh::INTERNAL_CALL_RecalculateNormals");
    RegisterInternalCall<&Recalculate<&Mesh::Optimize>>("MivraEngine.Mesh::INTERNAL_CALL_Optimize");
    RegisterInternalCall<&GetAllTriangles>("MivraEngine.Mesh::get_triangles");
    RegisterInternalCall<&SetAllTriangles>("MivraEngine.Mesh::set_triangles");
    RegisterInternalCall<&GetSubMeshIndices<&Mesh::GetTriangles>>("MivraEngine.Mesh::GetTriangles");
    RegisterInternalCall<&SetTriangles>("MivraEngine.Mesh::SetTriangles");
    RegisterInternalCall<&SetTrianglesDontRebuildCollisionTriangles>(
        "MivraEngine.Mesh::SetTrianglesDontRebuildCollisionTriangles");
    RegisterInternalCall<&SetTriangleStrip>("MivraEngine.Mesh::SetTriangleStrip");
    RegisterInternalCall<&GetSubMeshIndices<&Mesh::GetTriangleStrip>>("MivraEngine.Mesh::GetTriangleStrip");
    RegisterInternalCall<&GetVertexCount>("MivraEngine.Mesh::get_vertexCount");
    RegisterInternalCall<&GetSubMeshCount>("MivraEngine.Mesh::get_subMeshCount");
    RegisterInternalCall<&SetSubMeshCount>("MivraEngine.Mesh::set_subMeshCount");
    RegisterInternalCall<&GetChannel<&Mesh::m_Skin, kCommonBoneWeight>>("MivraEngine.Mesh::get_boneWeights");
    RegisterInternalCall<&SetChannel<BoneInfluence, &Mesh::SetBoneWeights>>(
        "MivraEngine.Mesh::set_boneWeights");
    RegisterInternalCall<&GetChannel<&Mesh::m_BindPose, kCommonMatrix4x4>>("MivraEngine.Mesh::get_bindposes");
    RegisterInternalCall<&SetBindPoses>("MivraEngine.Mesh::set_bindposes");
    RegisterInternalCall<&CombineIntoMesh>("MivraEngine.Mesh::CombineMeshes");
}
