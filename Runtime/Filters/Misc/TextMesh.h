#pragma once
// A string laid out as a mesh of text quads in the scene. The component owns
// a hidden mesh, hands it to its game object's mesh renderer (which draws it
// with whatever material it carries) and lays the text out again only when
// its text, size or style changes, after it is loaded, and when a font asks
// every text mesh to rebuild.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <string>

class Font;
class Mesh;

class TextMesh : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(TextMesh, Component, 102)
    MIVRA_DECLARE_SERIALIZE()

    TextMesh(BaseAllocator* allocator, ObjectCreationMode mode);
    ~TextMesh() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void OnAfterLoad(int mode) override;
    void ResetToDefaults() override;

    const std::string& GetText() const { return m_Text; }
    // The setters lay the text out again only when the value changes, and
    // always mark the component dirty.
    void SetText(const std::string& text);
    // The built-in font when none is set.
    Font* GetFont() const;
    // Stored by instance ID; the mesh waits for the next rebuild.
    void SetFont(PPtr<Font> font);
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int size);
    int GetFontStyle() const { return m_FontStyle; }
    void SetFontStyle(int style);

    void SetCharacterSize(float size) { m_CharacterSize = size; }
    int GetAnchor() const { return m_Anchor; }
    void SetAnchor(int anchor) { m_Anchor = static_cast<SInt16>(anchor); }
    void SetAlignment(int alignment) { m_Alignment = static_cast<SInt16>(alignment); }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetTabSize(float size) { m_TabSize = size; }
    void SetOffsetZ(float offset) { m_OffsetZ = offset; }

    void RebuildMesh();
    // Made on first need, kept for the component's life.
    Mesh* GetMesh();
    // Hands the mesh to the game object's mesh renderer.
    void SetupMeshRenderer();

private:
    std::string m_Text;
    PPtr<Font> m_Font;
    float m_OffsetZ = 0;
    SInt16 m_Alignment = 0;
    SInt16 m_Anchor = 0;
    float m_CharacterSize = 1;
    float m_LineSpacing = 1;
    float m_TabSize = 4;
    int m_FontSize = 0;
    int m_FontStyle = 0;
    Mesh* m_Mesh = nullptr;
    // Older data stored the line spacing as extra pixels; it is converted
    // once the font can be had.
    bool m_LineSpacingIsOffset = false;
};

// Lays out every loaded text mesh again: a font changed.
void RebuildAllTextMeshes();
