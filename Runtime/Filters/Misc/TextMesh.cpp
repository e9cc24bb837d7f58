/*
 * Keeps a hidden mesh in step with a string and its layout settings. RebuildMesh copies the
 * settings into a TextMeshGenerator, lets it fill vertex and index buffers, and moves the result
 * into the mesh. Changes of text, size or style, loading and RebuildAllTextMeshes all lead there.
 * RebuildMesh and SetupMeshRenderer both reach the mesh through GetMesh, which creates it on first
 * need, and both hand it to the MeshRenderer if the game object has one.
 */
#include "Runtime/Filters/Misc/TextMesh.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/MeshRenderer.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextMeshGenerator.h"
#include "Runtime/Serialize/SerializationRenames.h"

#include <algorithm>
#include <vector>

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(TextMesh, kConcreteClass, &TextMesh::InitializeClass,
                                            &TextMesh::CleanupClass)
MIVRA_IMPLEMENT_SERIALIZE(TextMesh)

namespace
{
// Four vertices a character, and a mesh holds no more than this many.
constexpr int kMaxMeshCharacters = static_cast<int>(Mesh::kMaxVertexCount / 4);
} // namespace

template <class TransferFunction> void TextMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Transfer(m_OffsetZ, "m_OffsetZ");
    transfer.Transfer(m_CharacterSize, "m_CharacterSize");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.TransferWithTypeString(m_FontSize, "m_FontSize", "int");
    transfer.TransferWithTypeString(m_FontStyle, "m_FontStyle", "int");
    transfer.Transfer(m_Font, "m_Font");
    // This only marks the value just read as an offset; OnAfterLoad turns it into a factor before
    // the first layout.
    if (transfer.IsVersionAtMost(2))
        m_LineSpacingIsOffset = true;
}

TextMesh::TextMesh(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}

TextMesh::~TextMesh()
{
    // GetMesh made this mesh for this component alone, so the two end together.
    DestroyObjectLocked(m_Mesh);
}

void TextMesh::InitializeClass()
{
    // The first stored form named the font "m_Settings".
    RegisterFieldRename(kClassName, "m_Settings", "m_Font");
    // A MeshRenderer that is added after the text gets the mesh through this message, without a
    // new layout.
    RegisterMessageHandler<&TextMesh::SetupMeshRenderer>(kDidAddComponent);
}

void TextMesh::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_OffsetZ = 0;
    m_CharacterSize = 1;
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1;
    m_TabSize = 4;
}

void TextMesh::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    if (m_LineSpacingIsOffset)
    {
        // The flag is cleared so that a second load call does not convert the factor again. The
        // conversion stands before the check for an active object, so inactive text is converted
        // too.
        m_LineSpacingIsOffset = false;
        m_LineSpacing = LineSpacingFactorFromOffset(GetFont(), m_LineSpacing);
    }
    const GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    SetupMeshRenderer();
    RebuildMesh();
}

Font* TextMesh::GetFont() const
{
    // A reference that yields no font object falls back in the same way as one that was never set.
    if (Font* font = m_Font)
        return font;
    return GetBuiltinFont();
}

void TextMesh::SetFont(PPtr<Font> font)
{
    m_Font = font;
    SetDirty();
}

void TextMesh::SetText(const std::string& text)
{
    if (text != m_Text)
    {
        m_Text = text;
        RebuildMesh();
    }
    SetDirty();
}

void TextMesh::SetFontSize(int size)
{
    if (size != m_FontSize)
    {
        m_FontSize = size;
        RebuildMesh();
    }
    SetDirty();
}

void TextMesh::SetFontStyle(int style)
{
    if (style != m_FontStyle)
    {
        m_FontStyle = style;
        RebuildMesh();
    }
    SetDirty();
}

Mesh* TextMesh::GetMesh()
{
    if (m_Mesh == nullptr)
    {
        m_Mesh = static_cast<Mesh*>(
            Object::CreateObjectByClassID(Mesh::kClassID, 0, nullptr, kCreateObjectDefault));
        m_Mesh->ResetToDefaults();
        m_Mesh->OnAfterLoad(4);
        // The mesh can be rebuilt from the component's stored fields, so it need not be saved
        // itself.
        m_Mesh->SetHideFlags(Object::kHideAndDontSave);
    }
    return m_Mesh;
}

void TextMesh::SetupMeshRenderer()
{
    const GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    // GetMesh is called only once a renderer is found, so this creates no mesh for an object
    // without one.
    if (MeshRenderer* renderer = QueryComponent<MeshRenderer>())
        renderer->SetSharedMesh(GetMesh());
}

void TextMesh::RebuildMesh()
{
    Mesh& mesh = *GetMesh();
    Font* font = GetFont();
    TextMeshGenerator generator;
    generator.SetFont(font);
    generator.SetText(m_Text);
    generator.m_OffsetZ = m_OffsetZ;
    generator.m_Alignment = m_Alignment;
    generator.m_Anchor = m_Anchor;
    generator.m_LineSpacing = m_LineSpacing;
    generator.m_FontSize = m_FontSize;
    generator.m_FontStyle = m_FontStyle;
    const bool grid = font != nullptr && font->IsGridFont();
    // A grid font uses the character size as it is, other fonts a tenth of it: at size 1, a glyph
    // 20 font units wide becomes 2 units wide in the mesh.
    generator.m_CharacterSize = grid ? m_CharacterSize : m_CharacterSize * 0.1f;
    // The stop distance must be in the pen's scaled units, so this needs the generator's character
    // size set just above. A tab size of 4, a tab unit of 8 and a scale of 0.1 put the stops 3.2
    // apart.
    generator.m_TabSize =
        font != nullptr ? m_TabSize * font->GetTabUnitWidth() * generator.m_CharacterSize : 0.0f;

    // Without a game object there is no renderer to look for, but the mesh is still laid out.
    if (GetGameObject() != nullptr)
    {
        if (MeshRenderer* renderer = QueryComponent<MeshRenderer>())
            renderer->SetSharedMesh(&mesh);
    }
    // The old triangles go first, since the new text may have fewer vertices than they refer to.
    mesh.Clear();

    // This counts the converted UTF-16 units, not the bytes of m_Text. Generate does not check the
    // buffer sizes, so there must be room for the worst case of four vertices and six indices per
    // unit.
    const std::size_t n = generator.GetText().size();
    std::vector<TextVertex> vertices(4 * n);
    std::vector<UInt16> indices(6 * n);
    int vertexCount = 0;
    int indexCount = 0;
    AABB bounds;
    generator.Generate(vertices.data(), indices.data(), vertexCount, indexCount, bounds);
    // A text longer than the mesh can hold keeps the quads it can address;
    // each glyph's six indices name its own four vertices, in text order.
    if (vertexCount > 4 * kMaxMeshCharacters)
    {
        vertexCount = 4 * kMaxMeshCharacters;
        // The last index of a quad is its first vertex, and both that and the limit are multiples
        // of four, so a quad lies wholly inside or wholly outside. With a limit of 8, the quad
        // starting at 4 stays and the one starting at 8 goes.
        while (indexCount > 0 && indices[indexCount - 1] >= vertexCount)
            indexCount -= 6;
    }

    std::vector<Vector3f> positions(static_cast<std::size_t>(vertexCount));
    std::vector<Vector2f> uv(static_cast<std::size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i)
    {
        positions[i] = Vector3f(vertices[i].x, vertices[i].y, vertices[i].z);
        uv[i] = Vector2f(vertices[i].u, vertices[i].v);
    }
    mesh.SetVertices(positions.data(), positions.size());
    mesh.SetUV(uv.data(), uv.size());
    mesh.SetBounds(bounds);
    mesh.SetSubMeshCount(1);
    // The bounds set above come from line widths and line heights, not from the vertices, and the
    // flag asks for them to be kept.
    mesh.SetIndices(indices.data(), static_cast<std::size_t>(indexCount), 0,
                    Mesh::kIndicesAre16Bit | Mesh::kKeepVertexRangeAndBounds);
    mesh.SetChannelsDirty(true, true);
}

void RebuildAllTextMeshes()
{
    // RebuildMesh can create a mesh object, so the list is complete before the first rebuild runs.
    std::vector<Object*> textMeshes;
    Object::FindLoadedObjectsOfClass(TextMesh::kClassID, &textMeshes);
    for (Object* textMesh : textMeshes)
        static_cast<TextMesh*>(textMesh)->RebuildMesh();
}
