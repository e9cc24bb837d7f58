/*
 * Joins the vertices and one sub-mesh of each input into a single output mesh in two passes. A
 * survey first validates the inputs, totals their sizes and decides between one strip form and
 * triangle lists; the output is then cleared, sized from those totals and filled input by input.
 * Running offsets for vertices, bind poses and collision entries shift each input's indices to
 * where its data landed. Every refusal happens before the output is cleared, and the index writer
 * relies on the surveyed length matching what is written.
 */
#include "Runtime/Filters/Mesh/MeshCombiner.h"

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>

namespace
{
// Totals over the non-null inputs. A channel flag is set as soon as one input has that channel,
// and the output then carries it for all vertices. The joined length means something only while
// strips stays true.
struct Survey
{
    bool normals = false, tangents = false, uv = false, uv1 = false, colors = false, skinned = false;
    size_t vertices = 0, collisionEntries = 0, inputs = 0, bindPoses = 0;
    bool strips = true;
    // Length of the joined strip.
    size_t joined = 0;
};

// Both parts are needed: bone indices without bind poses have nothing to refer to.
bool IsSkinned(const Mesh& mesh)
{
    return !mesh.m_Skin.empty() && !mesh.m_BindPose.empty();
}

// The sign is tested before the cast, since a negative index would turn into a huge unsigned one.
bool HasSubMesh(const MeshCombineInput& input)
{
    return input.subMesh >= 0 && static_cast<size_t>(input.subMesh) < input.mesh->GetSubMeshCount();
}

const SubMesh& ContributedSubMesh(const MeshCombineInput& input)
{
    return input.mesh->GetSubMesh(static_cast<size_t>(input.subMesh));
}

Mesh::IndexRange ContributedIndices(const MeshCombineInput& input)
{
    return input.mesh->GetSubMeshIndices(static_cast<size_t>(input.subMesh));
}

// Returns false, after reporting, when the inputs cannot be combined. Vertices are counted per
// input and not per sub-mesh, so a mesh given twice counts twice, just as it is copied twice.
bool TakeSurvey(const std::vector<MeshCombineInput>& inputs, const Mesh& output, Survey& survey)
{
    for (const MeshCombineInput& input : inputs)
    {
        if (input.mesh == nullptr)
            continue;
        const Mesh& mesh = *input.mesh;
        // The output is cleared before the inputs are copied, which would destroy an input that is
        // the same mesh.
        if (&mesh == &output)
        {
            ErrorString("Output mesh can't be the same as one of the input meshes!");
            return false;
        }
        survey.normals |= !mesh.m_Normals.empty();
        survey.tangents |= !mesh.m_Tangents.empty();
        survey.uv |= !mesh.m_UV.empty();
        survey.uv1 |= !mesh.m_UV1.empty();
        survey.colors |= !mesh.m_Colors.empty();
        survey.vertices += mesh.GetVertexCount();
        survey.collisionEntries += mesh.m_CollisionTriangles.size();
        ++survey.inputs;
        if (IsSkinned(mesh))
        {
            survey.skinned = true;
            survey.bindPoses += mesh.m_BindPose.size();
        }
        // Once a triangle list has turned up, strip lengths no longer matter and the remaining
        // sub-mesh indices go unchecked here; CombineMeshes checks them when it gathers the lists.
        if (!survey.strips)
            continue;
        if (!HasSubMesh(input))
        {
            ErrorString(FormatString("Submesh index out of range: %d!", input.subMesh));
            return false;
        }
        const size_t count = ContributedIndices(input).count;
        // Joining costs 2 extra indices after an even length and 3 after an odd one, the same rule
        // the writing loop follows. Strips of 5 and 4 indices give 5 + 3 + 4 = 12. Empty strips
        // add nothing.
        if (ContributedSubMesh(input).isTriStrip == 0)
            survey.strips = false;
        else if (count > 0)
            survey.joined += survey.joined == 0 ? count : count + (survey.joined % 2 ? 3 : 2);
    }
    // 16-bit indices would wrap and silently corrupt the geometry.
    if (survey.vertices > Mesh::kMaxVertexCount)
    {
        ErrorString(FormatString("Combining meshes gives %zu vertices; a mesh may not have more than 65535.",
                                 survey.vertices));
        return false;
    }
    return true;
}

// Column scales removed: rotation without scale.
Matrix3x3f RotationOf(const Matrix4x4f& matrix)
{
    // Each column is divided by its own length: (0, 2, 0) becomes (0, 1, 0). A column of length
    // zero stays zero instead of dividing by it. Mirroring is kept, as lengths are never negative.
    Matrix3x3f rotation(matrix);
    for (int column = 0; column < 3; ++column)
    {
        const Vector3f axis(rotation.Get(0, column), rotation.Get(1, column), rotation.Get(2, column));
        const float length = Magnitude(axis);
        for (int row = 0; row < 3; ++row)
            rotation.Get(row, column) = length > 0.0f ? rotation.Get(row, column) / length : 0.0f;
    }
    return rotation;
}

Vector3f Rotate(const Matrix3x3f& r, const Vector3f& v)
{
    return Vector3f(r.Get(0, 0) * v.x + r.Get(0, 1) * v.y + r.Get(0, 2) * v.z,
                    r.Get(1, 0) * v.x + r.Get(1, 1) * v.y + r.Get(1, 2) * v.z,
                    r.Get(2, 0) * v.x + r.Get(2, 1) * v.y + r.Get(2, 2) * v.z);
}

// Copies one channel of an input, or the default for each of its vertices
// when it lacks the channel; a stored channel of another length counts as
// lacking.
template <class T, class Transform>
void CopyChannel(const std::vector<T>& source, size_t vertexCount, const T& fallback, Transform transform,
                 std::vector<T>& destination, size_t offset)
{
    // The fallback is written as it is, without the transform, so default normals are not rotated
    // and default bone influences are not shifted.
    const bool present = source.size() == vertexCount;
    for (size_t i = 0; i < vertexCount; ++i)
        destination[offset + i] = present ? transform(source[i]) : fallback;
}

// Appends 16-bit indices to a byte buffer that already has its final size; it never grows the
// buffer. The last index written is remembered so that a strip can be continued from it.
class IndexWriter
{
public:
    explicit IndexWriter(std::vector<UInt8>& buffer) : m_Buffer(buffer) {}
    // The cast loses nothing as long as the index lies within the vertex limit checked by the
    // survey.
    void Write(UInt32 index)
    {
        const UInt16 narrow = static_cast<UInt16>(index);
        std::memcpy(&m_Buffer[m_Position * 2], &narrow, 2);
        m_Last = narrow;
        ++m_Position;
    }
    size_t GetPosition() const { return m_Position; }
    UInt16 GetLast() const { return m_Last; }

private:
    std::vector<UInt8>& m_Buffer;
    size_t m_Position = 0;
    UInt16 m_Last = 0;
};
} // namespace

// With merge, all contributions share one sub-mesh; without it, each non-null input gets its own.
// In both cases the whole vertex set of every input is copied, whichever sub-mesh it contributes.
void CombineMeshes(const std::vector<MeshCombineInput>& inputs, Mesh& output, bool merge, bool applyMatrices)
{
    Survey survey;
    if (!TakeSurvey(inputs, output, survey))
        return;

    // Filled only when some contribution is not a strip; every input is then fetched as a triangle
    // list, strips included. The slots follow the input positions, so those of null inputs stay
    // empty.
    std::vector<std::vector<UInt32>> lists(inputs.size());
    size_t totalIndices = survey.joined;
    if (!survey.strips)
    {
        totalIndices = 0;
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            if (inputs[i].mesh == nullptr)
                continue;
            if (!HasSubMesh(inputs[i]))
            {
                ErrorString("Submesh index out of range!");
                return;
            }
            inputs[i].mesh->GetTriangles(lists[i], static_cast<size_t>(inputs[i].subMesh));
            totalIndices += lists[i].size();
        }
    }

    // Past the last refusal: from here on the output's old content is gone.
    output.Clear();
    output.m_Use16BitIndices = 1;
    output.m_SubMeshes.assign(merge ? 1 : survey.inputs, SubMesh());
    output.m_Vertices.resize(survey.vertices);
    output.m_CollisionTriangles.resize(survey.collisionEntries);
    // Two bytes per index.
    output.m_IndexBuffer.resize(totalIndices * 2);
    if (merge)
    {
        SubMesh& merged = output.m_SubMeshes[0];
        merged.indexCount = static_cast<UInt32>(totalIndices);
        merged.isTriStrip = survey.strips ? 1 : 0;
        merged.vertexCount = static_cast<UInt32>(survey.vertices);
        if (!survey.strips)
            merged.triangleCount = static_cast<UInt32>(totalIndices / 3);
    }
    // A channel no input has is sized to zero; otherwise it covers all output vertices, and inputs
    // without it get defaults.
    const auto sizeWhen = [&](bool present, auto& channel) { channel.resize(present ? survey.vertices : 0); };
    sizeWhen(survey.normals, output.m_Normals);
    sizeWhen(survey.tangents, output.m_Tangents);
    sizeWhen(survey.uv, output.m_UV);
    sizeWhen(survey.uv1, output.m_UV1);
    sizeWhen(survey.colors, output.m_Colors);
    sizeWhen(survey.skinned, output.m_Skin);
    if (survey.skinned)
        output.m_BindPose.resize(survey.bindPoses);

    IndexWriter indices(output.m_IndexBuffer);
    // All of these advance in step with the inputs. The sub-mesh index counts only non-null
    // inputs, so with a null in the middle of three, the third input fills sub-mesh 1.
    size_t offset = 0, bindPoses = 0, collision = 0, subMeshIndex = 0;
    UInt32 largestCollisionIndex = 0;
    bool anyCollision = false;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const MeshCombineInput& input = inputs[i];
        if (input.mesh == nullptr)
            continue;
        const Mesh& mesh = *input.mesh;
        const size_t count = mesh.GetVertexCount();

        if (applyMatrices)
            input.matrix.TransformPoints(mesh.m_Vertices.data(), output.m_Vertices.data() + offset, count);
        else
            std::copy_n(mesh.m_Vertices.begin(), count, output.m_Vertices.begin() + offset);
        const Matrix3x3f rotation = RotationOf(input.matrix);
        // Directions must not take the translation or the scale, so normals and tangents go
        // through the rotation alone. A tangent's w is carried over unchanged.
        const auto rotate = [&](const Vector3f& v) { return applyMatrices ? Rotate(rotation, v) : v; };
        const auto copy = [](const auto& value) { return value; };
        if (survey.normals)
            CopyChannel(mesh.m_Normals, count, Vector3f(0, 1, 0), rotate, output.m_Normals, offset);
        if (survey.tangents)
            CopyChannel(
                mesh.m_Tangents, count, Vector4f(1, 0, 0, 1),
                [&](const Vector4f& t) { return Vector4f(rotate(Vector3f(t.x, t.y, t.z)), t.w); },
                output.m_Tangents, offset);
        if (survey.uv)
            CopyChannel(mesh.m_UV, count, Vector2f(0, 0), copy, output.m_UV, offset);
        if (survey.uv1)
            CopyChannel(mesh.m_UV1, count, Vector2f(0, 0), copy, output.m_UV1, offset);
        if (survey.colors)
            CopyChannel(mesh.m_Colors, count, ColorRGBA32(255, 255, 255, 255), copy, output.m_Colors, offset);
        if (survey.skinned)
        {
            // Bone indices point into the joined bind poses. After an input with 20 poses, bone 3
            // of the next one becomes 23. This has to run before bindPoses is advanced past the
            // current input.
            const auto shiftBones = [&](BoneInfluence influence)
            {
                for (SInt32& bone : influence.boneIndex)
                    bone += static_cast<SInt32>(bindPoses);
                return influence;
            };
            CopyChannel(mesh.m_Skin, count, BoneInfluence(), shiftBones, output.m_Skin, offset);
            if (IsSkinned(mesh))
            {
                std::copy(mesh.m_BindPose.begin(), mesh.m_BindPose.end(),
                          output.m_BindPose.begin() + bindPoses);
                bindPoses += mesh.m_BindPose.size();
            }
        }

        size_t first = indices.GetPosition();
        UInt32 triangles = 0;
        if (survey.strips)
        {
            const auto [sourceFirst, stripLength] = ContributedIndices(input);
            // Two strips are bridged by repeating the last index written and the first of the new
            // strip, which yields triangles without area. After an odd length the first index is
            // written once more, so the new strip starts at an even position and keeps its
            // winding. After 5 indices the bridge takes positions 5 to 7 and the strip starts at
            // 8.
            if (stripLength > 0 && indices.GetPosition() > 0)
            {
                const bool odd = indices.GetPosition() % 2 != 0;
                indices.Write(indices.GetLast());
                indices.Write(mesh.GetIndex(sourceFirst) + static_cast<UInt32>(offset));
                if (odd)
                    indices.Write(mesh.GetIndex(sourceFirst) + static_cast<UInt32>(offset));
            }
            // Taken again after the bridge, so that a separate sub-mesh starts at its own strip;
            // the bridge indices then belong to no sub-mesh.
            first = indices.GetPosition();
            for (size_t k = 0; k < stripLength; ++k)
                indices.Write(mesh.GetIndex(sourceFirst + k) + static_cast<UInt32>(offset));
            // Counted on the source strip, which leaves the bridge out.
            triangles = mesh.CountStripTriangles(sourceFirst, stripLength);
        }
        else
        {
            for (UInt32 index : lists[i])
                indices.Write(index + static_cast<UInt32>(offset));
            triangles = static_cast<UInt32>(lists[i].size() / 3);
        }
        if (!merge)
        {
            SubMesh& target = output.m_SubMeshes[subMeshIndex];
            // A byte offset, not an index count: a strip starting at index 8 has 16 here.
            target.firstByte = static_cast<UInt32>(2 * first);
            target.indexCount = static_cast<UInt32>(indices.GetPosition() - first);
            target.isTriStrip = survey.strips ? 1 : 0;
            target.triangleCount = triangles;
            target.firstVertex = static_cast<UInt32>(offset);
            target.vertexCount = static_cast<UInt32>(count);
        }

        // Collision entries are vertex indices and shift like the others. They are copied for the
        // whole mesh, not just for the contributed sub-mesh.
        for (UInt32 entry : mesh.m_CollisionTriangles)
        {
            const UInt32 shifted = entry + static_cast<UInt32>(offset);
            output.m_CollisionTriangles[collision++] = shifted;
            largestCollisionIndex = std::max(largestCollisionIndex, shifted);
            anyCollision = true;
        }
        offset += count;
        ++subMeshIndex;
    }
    // One past the largest index: if that is 103, the first 104 vertices count as collision
    // vertices. The flag tells an index of 0 from no collision triangles at all.
    output.m_CollisionVertexCount = anyCollision ? static_cast<SInt32>(largestCollisionIndex) + 1 : 0;

    // A strip's triangle count does not follow from dividing by 3, so it is counted once the
    // joined strip is complete.
    if (merge && survey.strips)
        output.m_SubMeshes[0].triangleCount = output.CountStripTriangles(0, output.GetIndexCount());
    // The arrays were filled directly, so the mesh has to be told of the change; the bounds come
    // last because they need the final vertices.
    output.SetChannelsDirty(true, true);
    output.RecalculateBounds();
}
