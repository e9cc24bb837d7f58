/*
 * Draws a texture over a screen rectangle by writing one chunk of vertices to the dynamic stream
 * and drawing that chunk once per material or shader pass. WriteBorderedQuad builds the geometry
 * for both entry points: a grid of nine cells, or a single quad when y runs down and there are no
 * borders. DrawGUITexture puts the texture on the material's own property sheet, whereas
 * DrawGUITextureYUp takes a sheet the caller has prepared, for which SetGUITextureOnSheet is
 * available. The chunk must be released before the passes draw it.
 */
#include "Runtime/Camera/GUITextureDrawing.h"

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "External/shaderlang/Library/TexEnv.h"
#include "Runtime/Camera/BuiltinShaderMaterial.h"
#include "Runtime/Camera/CameraSpaceDevice.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/PowerOfTwo.h"
#include "Runtime/Math/Rounding.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
BuiltinShaderMaterial gDefaultGUITextureMaterial("Internal-GUITexture.shader");

// Four by four vertices make nine cells of two triangles each: 9 * 6 = 54 indices.
constexpr int kGridVertices = 16;
constexpr int kGridIndices = 54;
constexpr int kTextureDimension2D = 2;

// The four edges of a bordered span, from its low end to its high end.
struct Span
{
    float edges[4];
};

// Borders are measured inwards from both ends: 10 to 110 with borders 20 and 30 gives edges 10,
// 30, 80, 110. Used for screen and texture coordinates alike, so the two stay matched edge by
// edge.
Span MakeSpan(float low, float high, float lowBorder, float highBorder)
{
    return {{low, low + lowBorder, high - highBorder, high}};
}

// Rows of texture rows vLow up to vHigh, at screen edges from `bottom` to
// `top` (bottom below top when y runs upwards, above when it runs down).
int WriteGrid(CameraSpaceVertex* out, UInt16* indices, const Span& x, const Span& u, float bottom, float top,
              const Span& v, float bottomBorder, float topBorder, const ColorRGBA32& color)
{
    // The sign makes borders point inwards whichever way y runs. With bottom 100, top 0 and
    // borders 10 and 20, the edges are 100, 90, 20, 0.
    const float direction = top >= bottom ? 1.0f : -1.0f;
    const Span y = {{bottom, bottom + direction * bottomBorder, top - direction * topBorder, top}};
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
            *out++ = {x.edges[column], y.edges[row],    0.0f,        color.r, color.g, color.b,
                      color.a,         u.edges[column], v.edges[row]};
    }
    int count = 0;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            // Vertices are numbered row by row, so m + 4 lies one row further towards the top. The
            // first cell gives triangles 0, 4, 1 and 1, 4, 5.
            const int m = 4 * row + column;
            for (int index : {m, m + 4, m + 1, m + 1, m + 4, m + 5})
                indices[count++] = static_cast<UInt16>(index);
        }
    }
    return count;
}

bool IsPowerOfTwoTexture(Texture& texture)
{
    return IsPowerOfTwo(texture.GetDataWidth()) && IsPowerOfTwo(texture.GetDataHeight());
}
} // namespace

void SetGUITextureOnSheet(ShaderLang::PropertySheet& sheet, Texture& texture, bool powerOfTwo)
{
    const FastPropertyName mainTex = MakePropertyName("_MainTex");
    sheet.SetTexture(mainTex, &texture);
    // A power-of-two texture fills its GL texture, so the plain binding will do; textures of
    // another dimension also keep it.
    if (texture.GetDimension() != kTextureDimension2D || powerOfTwo)
        return;
    ShaderLang::TexEnv* environment = sheet.GetTexEnv(mainTex);
    if (environment == nullptr)
        return;
    // With mipmaps the top levels may be left out, so both sizes are shifted to the first level in
    // use. The shift rounds down: at a skip of 1, data 101 wide in a GL width of 128 gives 50 /
    // 64, not 101 / 128.
    const int skip = texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    const int glWidth = texture.GetGLWidth() >> skip;
    const int glHeight = texture.GetGLHeight() >> skip;
    // The part of the GL texture that holds data: 100 texels in a width of 128 give 0.78125. A GL
    // size of 0 falls back to 1 instead of dividing by zero.
    const float su = glWidth > 0 ? float(texture.GetDataWidth() >> skip) / float(glWidth) : 1.0f;
    const float sv = glHeight > 0 ? float(texture.GetDataHeight() >> skip) / float(glHeight) : 1.0f;
    environment->SetTemporaryTexture(texture.GetTextureID(), su * texture.GetUVScale().x,
                                     sv * texture.GetUVScale().y);
}

namespace
{
// False when the stream has no room.
bool WriteBorderedQuad(const Rectf& rect, Texture& texture, const Rectf& source,
                       const GUITextureBorders& borders, const ColorRGBA32& color, bool yUp)
{
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    void* vertexData = nullptr;
    void* indexData = nullptr;
    // Room is reserved for the full grid before the shape is known; ReleaseChunk later reports how
    // much was really written.
    if (!vbo.GetChunk(kCameraSpaceVertexChannels, kGridVertices, kGridIndices, DynamicVBO::kIndexedTriangles,
                      &vertexData, &indexData))
        return false;
    auto* vertices = static_cast<CameraSpaceVertex*>(vertexData);
    auto* indices = static_cast<UInt16*>(indexData);
    // A texture without data counts as one texel, so border coordinates stay finite.
    const float width = float(texture.GetDataWidth() > 0 ? texture.GetDataWidth() : 1);
    const float height = float(texture.GetDataHeight() > 0 ? texture.GetDataHeight() : 1);
    // Both edges are rounded, not the size, so rectangles that share an edge still meet. With y
    // 10.4 and height 20.4 the edges become 10 and 31.
    const float y0 = RoundHalfUp(rect.y);
    const float y1 = RoundHalfUp(rect.y + rect.height);
    const Span x = MakeSpan(RoundHalfUp(rect.x), RoundHalfUp(rect.x + rect.width), float(borders.left),
                            float(borders.right));
    // Borders are in texels, so they are divided by the data size here: 8 texels of 64 are 0.125.
    // On screen the same number counts in screen units, which keeps borders unscaled.
    const Span u = MakeSpan(source.x, source.x + source.width, borders.left / width, borders.right / width);
    const Span v =
        MakeSpan(source.y, source.y + source.height, borders.bottom / height, borders.top / height);
    int vertexCount = kGridVertices;
    int indexCount = 0;
    if (!yUp && borders.left == 0 && borders.right == 0 && borders.top == 0 && borders.bottom == 0)
    {
        // With y down, y1 is the lower screen edge and takes the low v, since v runs upwards.
        const float corners[4][4] = {{x.edges[0], y1, u.edges[0], v.edges[0]},
                                     {x.edges[3], y1, u.edges[3], v.edges[0]},
                                     {x.edges[0], y0, u.edges[0], v.edges[3]},
                                     {x.edges[3], y0, u.edges[3], v.edges[3]}};
        for (const auto& c : corners)
            *vertices++ = {c[0], c[1], 0.0f, color.r, color.g, color.b, color.a, c[2], c[3]};
        // The same winding as a grid cell: lower left, upper left, lower right, then the other
        // half.
        for (int index : {0, 2, 1, 1, 2, 3})
            indices[indexCount++] = static_cast<UInt16>(index);
        vertexCount = 4;
    }
    else
    {
        // With y down the rectangle's y is its top edge.
        indexCount = WriteGrid(vertices, indices, x, u, yUp ? y0 : y1, yUp ? y1 : y0, v,
                               float(borders.bottom), float(borders.top), color);
    }
    vbo.ReleaseChunk(vertexCount, indexCount);
    return true;
}
} // namespace

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect,
                    const GUITextureBorders& borders, const ColorRGBA32& color, Material* material)
{
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    if (material == nullptr)
        material = gDefaultGUITextureMaterial.Get();
    // The geometry comes first, so a full stream leaves the material's sheet untouched.
    if (material == nullptr || !WriteBorderedQuad(screenRect, *texture, sourceRect, borders, color, false))
        return;
    if (!material->HasPropertySheet())
        material->RebuildPropertySheet();
    SetGUITextureOnSheet(material->GetProperties(), *texture, IsPowerOfTwoTexture(*texture));
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    // All passes draw the same chunk; a pass that yields no channels is skipped and the rest still
    // run.
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
    {
        if (const ChannelAssigns* channels = material->SetPass(pass))
            vbo.DrawChunk(*channels);
    }
}

Shader* GetGUITextureShader()
{
    Material* material = gDefaultGUITextureMaterial.Get();
    return material != nullptr ? material->GetShader() : nullptr;
}

// The shader is checked before any stream space is taken. The sheet is only read, so the texture
// must already be on it; the texture argument serves here just to turn borders into coordinates.
void DrawGUITextureYUp(const Rectf& screenRect, Texture& texture, const GUITextureBorders& borders,
                       const ColorRGBA32& color, Shader& shader, const ShaderLang::PropertySheet& sheet)
{
    ShaderLang::IntShader* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr ||
        !WriteBorderedQuad(screenRect, texture, Rectf(0, 0, 1, 1), borders, color, true))
        return;
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    for (int pass = 0; pass < runtime->GetSubShaders()[0]->GetPassCount(); ++pass)
    {
        if (const ChannelAssigns* channels = shader.SetPass(0, pass, sheet))
            vbo.DrawChunk(*channels);
    }
}

void ForgetGUITextureMaterial()
{
    gDefaultGUITextureMaterial.Forget();
}
