/*
 * Builds the template geometry that patches are filled from and packs the prototypes' textures
 * into one atlas. RefreshPrototypes rebuilds the templates as quads or copies of prototype meshes,
 * then moves their uvs into the atlas rectangles. The atlas is either packed on the spot or was
 * packed earlier by PackPreloadedAtlas on the loading thread, in which case the next refresh
 * adopts it. Templates, textures and rectangles are matched by prototype index throughout.
 */
#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureAtlas.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/LoadingThreadTexture.h"
#include "Runtime/Utilities/LogAssert.h"

#include <array>
#include <cstring>
#include <map>

namespace
{
constexpr int kMaxAtlasSize = 2048;
constexpr int kCreatedByCode = 4;

// A unit quad standing on y = 0, transparent at its foot.
void SetQuadTemplate(DetailTemplate& geometry)
{
    // FillPatchMesh pairs billboard corners with vertices by index, so this order must match its
    // corner table. The normals stay empty, which makes it use the terrain's.
    geometry.vertices = {{-0.5f, 0, 0}, {-0.5f, 1, 0}, {0.5f, 1, 0}, {0.5f, 0, 0}};
    geometry.uvs = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    geometry.colors = {{160, 160, 160, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}, {160, 160, 160, 0}};
    geometry.triangles = {0, 1, 2, 2, 3, 0};
}

// Fills the template's distinct positions when at least a quarter of its
// positions repeat: below that, copying the moved ones back costs more than
// moving them all.
void IndexDistinctVertices(DetailTemplate& geometry)
{
    // Keyed by bits, not by value: 0 and -0 stay apart, and not-a-number cannot upset the map's
    // ordering.
    std::map<std::array<UInt32, 3>, int> first;
    std::vector<Vector3f> distinct;
    std::vector<int> offsets;
    for (const Vector3f& v : geometry.vertices)
    {
        std::array<UInt32, 3> bits;
        std::memcpy(bits.data(), &v, sizeof bits);
        // For a known position emplace changes nothing and returns the existing entry, so the
        // index read below is that of its first appearance.
        const auto [at, added] = first.emplace(bits, int(distinct.size()));
        if (added)
            distinct.push_back(v);
        // Counted in floats, because MoveDistinct adds it to a float pointer: the third distinct
        // position is at 6.
        offsets.push_back(3 * at->second);
    }
    // Of 24 vertices, 18 distinct ones are still indexed and 19 are not. Returning here leaves the
    // distinct list empty, which tells FillPatchMesh to move every position.
    if (distinct.size() * 4 > geometry.vertices.size() * 3)
        return;
    geometry.distinctVertices = std::move(distinct);
    geometry.distinctOffsets = std::move(offsets);
}

// The mesh of a prototype game object and the texture it is drawn with; an
// empty string, or what is missing.
std::string CopyMeshTemplate(GameObject& object, DetailTemplate& geometry, Texture2D*& texture)
{
    const std::string name = object.GetName();
    auto* renderer = static_cast<Renderer*>(object.FindComponentOfClass(Renderer::kClassID));
    if (renderer == nullptr)
        return "Missing renderer " + name;
    if (renderer->GetMaterialCount() != 1)
        return name + " must have exactly one material.";
    Material* material = renderer->GetMaterial(0);
    if (material == nullptr)
        return "Missing material " + name;
    auto* filter = object.QueryComponent<MeshFilter>();
    if (filter == nullptr)
        return "Missing mesh filter " + name;
    Mesh* mesh = filter->GetSharedMesh();
    if (mesh == nullptr)
        return "Missing mesh " + name;
    const std::size_t count = mesh->GetVertexCount();
    if (count == 0)
        return "No vertices available " + name;
    if (mesh->m_UV.size() != count)
        return "No uvs available " + name;
    std::vector<UInt32> triangles;
    mesh->GetAllTriangles(triangles);
    if (triangles.empty())
        return "No triangles available " + name;
    // Nothing is written to the template before all checks have passed. Missing colours and
    // normals are made up to one per vertex, since the fill indexes them alongside the vertices.
    geometry.vertices = mesh->m_Vertices;
    geometry.colors = mesh->m_Colors.size() == count
                          ? mesh->m_Colors
                          : std::vector<ColorRGBA32>(count, ColorRGBA32(255, 255, 255, 255));
    geometry.normals =
        mesh->m_Normals.size() == count ? mesh->m_Normals : std::vector<Vector3f>(count, Vector3f(0, 1, 0));
    geometry.uvs = mesh->m_UV;
    geometry.triangles.assign(triangles.begin(), triangles.end());
    // Null if the main texture is not a Texture2D, which does not count as a problem: the geometry
    // is kept.
    texture = dynamic_cast<Texture2D*>(material->GetTexture(MakePropertyName("_MainTex")));
    return std::string();
}
} // namespace

// A template without vertices is skipped when patches are counted and filled, so one bad prototype
// does not stop the others from drawing.
void DetailDatabase::ClearPrototypeGeometry(DetailTemplate& geometry, const std::string& message)
{
    geometry = DetailTemplate();
    WarningString("Detail prototype not drawn: " + message);
}

// A prototype that fails still keeps its slot in both lists, because density layers and atlas
// rectangles refer to prototypes by index.
void DetailDatabase::BuildPrototypeGeometry(std::vector<Texture2D*>& textures)
{
    textures.assign(m_DetailPrototypes.size(), nullptr);
    m_Templates.assign(m_DetailPrototypes.size(), DetailTemplate());
    for (std::size_t i = 0; i < m_DetailPrototypes.size(); ++i)
    {
        const DetailPrototype& prototype = m_DetailPrototypes[i];
        DetailTemplate& geometry = m_Templates[i];
        if (prototype.usePrototypeMesh == 0)
        {
            SetQuadTemplate(geometry);
            textures[i] = prototype.prototypeTexture;
            continue;
        }
        GameObject* object = prototype.prototype;
        if (object == nullptr)
        {
            ClearPrototypeGeometry(geometry, "Missing prototype");
            continue;
        }
        const std::string problem = CopyMeshTemplate(*object, geometry, textures[i]);
        if (!problem.empty())
        {
            textures[i] = nullptr;
            ClearPrototypeGeometry(geometry, problem);
        }
        else
            IndexDistinctVertices(geometry);
    }
}

void DetailDatabase::MapUVs(DetailTemplate& geometry, const Rectf& rect)
{
    for (Vector2f& uv : geometry.uvs)
        uv = Vector2f(rect.x + uv.x * rect.width, rect.y + uv.y * rect.height);
}

// On false RefreshPrototypes returns with m_PrototypesChanged still set, so a later call tries
// again.
bool DetailDatabase::CreateAtlasTexture()
{
    m_AtlasTexture = CreateTextureObject<Texture2D>(kCreatedByCode);
    if (m_AtlasTexture == nullptr)
        return false;
    m_AtlasTexture->SetHideFlags(Object::kHideAndDontSave);
    m_AtlasTexture->InitTexture(2, 2, kTexFormatARGB32, Texture2D::kMipMapFlag, 1);
    m_AtlasTexture->SetWrapMode(kTexWrapClamp);
    return true;
}

// Templates come first, as building them yields both the textures to pack and the fresh uvs to
// map.
void DetailDatabase::RefreshPrototypes()
{
    std::vector<Texture2D*> textures;
    BuildPrototypeGeometry(textures);
    // Used up by one refresh: later ones find the texture in place and pack into it again.
    if (m_AtlasPreloaded)
    {
        // Packed on the loading thread, which may not enter the instance-ID
        // table: it gets its ID here and goes to the device.
        m_AtlasPreloaded = false;
        RegisterLoadingThreadTexture(*m_AtlasTexture);
        m_AtlasTexture->SetWrapMode(kTexWrapClamp);
        for (std::size_t i = 0; i < m_Templates.size() && i < m_PreloadedAtlasRects.size(); ++i)
            MapUVs(m_Templates[i], m_PreloadedAtlasRects[i]);
        // Prototypes beyond the stored sources have no place in the atlas.
        for (std::size_t i = m_PreloadedAtlasRects.size(); i < m_Templates.size(); ++i)
            MapUVs(m_Templates[i], Rectf(0, 0, 0, 0));
        m_AtlasTexture->Apply();
        m_PrototypesChanged = false;
        return;
    }
    if (m_AtlasTexture == nullptr && !CreateAtlasTexture())
        return;
    std::vector<Rectf> rects(textures.size(), Rectf(0, 0, 0, 0));
    PackTextureAtlas(*m_AtlasTexture, kMaxAtlasSize, int(textures.size()), textures.data(), rects.data(), 0,
                     true);
    for (std::size_t i = 0; i < m_Templates.size(); ++i)
        MapUVs(m_Templates[i], rects[i]);
    m_PrototypesChanged = false;
}

void DetailDatabase::RefreshPrototypesIfChanged()
{
    if (m_PrototypesChanged)
        RefreshPrototypes();
}

// Members change only after each stored texture has resolved and the atlas exists, so giving up
// early leaves the packing to RefreshPrototypes.
void DetailDatabase::PackPreloadedAtlas()
{
    // A reload keeps the atlas it has; the next refresh packs into it.
    if (m_PreloadTextureAtlasData.empty() || m_AtlasTexture != nullptr)
        return;
    std::vector<Texture2D*> textures;
    for (const PPtr<Texture2D>& reference : m_PreloadTextureAtlasData)
    {
        Texture2D* texture = reference;
        if (texture == nullptr)
            return;
        textures.push_back(texture);
    }
    Texture2D* atlas = MakeLoadingThreadTexture();
    if (atlas == nullptr)
        return;
    m_AtlasTexture = atlas;
    m_AtlasPreloaded = true;
    // Rectangles follow the order of the stored sources, which RefreshPrototypes takes as the
    // order of the prototypes.
    m_PreloadedAtlasRects.assign(textures.size(), Rectf(0, 0, 0, 0));
    PackTextureAtlas(*atlas, kMaxAtlasSize, int(textures.size()), textures.data(),
                     m_PreloadedAtlasRects.data(), 0, false);
}
