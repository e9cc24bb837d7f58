// Text meshes: the mesh handed to the renderer, rebuilds only on change or
// when a font asks, the stored form and its older versions, long texts.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Filters/LegacyFilterClasses.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/LineRenderer.h"
#include "Runtime/Filters/Misc/TextMesh.h"
#include "Runtime/Filters/Misc/TrailRenderer.h"
#include "Runtime/Filters/SkinnedMeshRenderer.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/Runtime/Filters/RendererTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

using namespace renderertest;
using namespace serializetest;

namespace
{
class TextMeshTest : public ::testing::Test, public RendererWorld
{
protected:
    static void SetUpTestSuite()
    {
        StartObjectModel<GameObject, Transform, MeshFilter, MeshRenderer, Mesh, Mivra::Scene, Shader,
                         Material, Texture2D, LightmapSettings, BuildSettings, Filter, Pipeline,
                         PipelineManager, VisibilityListener, SkinnedMeshRenderer, LineRenderer,
                         TrailRenderer, Camera, DelayedCallManager, TextMesh, Font>();
    }

    void SetUp() override
    {
        BeginWorld();
        // 'A' 10 pixels wide with a quad 10 high, the space 5, lines 20.
        font = m_Objects.Make<Font>();
        font->SetGridFont(false);
        font->SetLineSpacing(20);
        for (int code : {int(' '), int('A')})
        {
            CharacterInfo info;
            info.index = static_cast<UInt32>(code);
            info.width = code == ' ' ? 5.0f : 10.0f;
            info.vert = Rectf(0, 0, info.width, -10);
            info.uv = Rectf(0.25f, 0.5f, 0.25f, 0.5f);
            font->GetCharacterRects().push_back(info);
        }
        font->RebuildCharacterLookup();
    }

    void TearDown() override { EndWorld(); }

    // An active game object with a text mesh in the test font.
    TextMesh& MakeTextMesh(std::initializer_list<const char*> components, const std::string& text)
    {
        TextMesh& textMesh = *MakeGameObject(components).QueryComponent<TextMesh>();
        textMesh.SetFont(font);
        textMesh.SetText(text);
        return textMesh;
    }

    Font* font = nullptr;
    TestObjects m_Objects;
    TestObjects m_ReadObjects;
};

TEST_F(TextMeshTest, TheRendererShowsTheLaidOutText)
{
    TextMesh& textMesh = MakeTextMesh({"MeshRenderer", "TextMesh"}, "A A");
    Mesh& mesh = *textMesh.GetMesh();
    EXPECT_EQ(textMesh.GetGameObject()->QueryComponent<MeshRenderer>()->GetSharedMesh().GetInstanceID(),
              mesh.GetInstanceID());
    EXPECT_EQ(mesh.GetHideFlags(), Object::kHideAndDontSave);
    // A font pixel is a tenth of a unit: the space's quad has no triangles.
    ASSERT_EQ(mesh.GetVertexCount(), 12u);
    EXPECT_EQ(mesh.GetIndexCount(), 12u);
    EXPECT_FLOAT_EQ(mesh.m_Vertices[8].x, 1.5f);
    EXPECT_FLOAT_EQ(mesh.m_Vertices[10].y, -1.0f);
    EXPECT_FLOAT_EQ(mesh.m_UV[8].y, 1.0f);
    EXPECT_FLOAT_EQ(mesh.m_LocalAABB.m_Extent.x, 1.25f);
    EXPECT_FLOAT_EQ(mesh.m_LocalAABB.m_Center.y, -1.0f);

    // Tabs measure four spaces of the font: the stop at 2 units.
    textMesh.SetText("A\tA");
    EXPECT_FLOAT_EQ(mesh.m_Vertices[8].x, 2.0f);
    // The same mesh object stays for the component's life.
    EXPECT_EQ(textMesh.GetMesh(), &mesh);
}

TEST_F(TextMeshTest, OnlyChangesRebuildTheMeshAndEverySetterMarksItDirty)
{
    TextMesh& textMesh = MakeTextMesh({"MeshRenderer", "TextMesh"}, "AA");
    Mesh& mesh = *textMesh.GetMesh();
    // A cleared mesh shows whether a setter laid the text out again.
    const auto rebuilt = [&] { return mesh.GetVertexCount() != 0; };
    mesh.Clear();
    textMesh.ClearDirty();
    textMesh.SetText("AA");
    textMesh.SetFontSize(0);
    textMesh.SetFontStyle(0);
    EXPECT_FALSE(rebuilt());
    EXPECT_TRUE(textMesh.IsDirty());

    // A new font waits for the next rebuild.
    Font* other = NewObject<Font>();
    textMesh.SetFont(other);
    EXPECT_FALSE(rebuilt());
    textMesh.SetFont(font);

    textMesh.SetText("A");
    EXPECT_EQ(mesh.GetVertexCount(), 4u);
    mesh.Clear();
    {
        LogCapture log;
        textMesh.SetFontSize(12);
    }
    EXPECT_TRUE(rebuilt());
    DestroyObjectLocked(other);
}

TEST_F(TextMeshTest, AFontChangedAtRunTimeRebuildsEveryTextMesh)
{
    TextMesh& first = MakeTextMesh({"MeshRenderer", "TextMesh"}, "A");
    TextMesh& second = MakeTextMesh({"TextMesh"}, "AA");
    first.GetMesh()->Clear();
    second.GetMesh()->Clear();
    // Read from a file: nothing is laid out again.
    font->OnAfterLoad(1);
    EXPECT_EQ(first.GetMesh()->GetVertexCount(), 0u);
    font->OnAfterLoad(0);
    EXPECT_EQ(first.GetMesh()->GetVertexCount(), 4u);
    // Without a renderer the mesh is still rebuilt.
    EXPECT_EQ(second.GetMesh()->GetVertexCount(), 8u);
}

TEST_F(TextMeshTest, ARendererAddedLaterGetsTheTextMesh)
{
    TextMesh& textMesh = MakeTextMesh({"TextMesh"}, "A");
    AddComponentsByClassName(*textMesh.GetGameObject(), {"MeshRenderer"});
    EXPECT_EQ(textMesh.GetGameObject()->QueryComponent<MeshRenderer>()->GetSharedMesh().GetInstanceID(),
              textMesh.GetMesh()->GetInstanceID());
}

TEST_F(TextMeshTest, AResetKeepsTheTextAndFont)
{
    TextMesh& textMesh = MakeTextMesh({"TextMesh"}, "A");
    textMesh.SetLineSpacing(3);
    textMesh.ResetToDefaults();
    EXPECT_EQ(textMesh.GetText(), "A");
    EXPECT_EQ(textMesh.GetFont(), font);
    EXPECT_FLOAT_EQ(textMesh.GetLineSpacing(), 1);
}

TEST_F(TextMeshTest, TheStoredFormAndItsOlderVersions)
{
    TextMesh& textMesh = MakeTextMesh({"TextMesh"}, "AA");
    textMesh.SetLineSpacing(2);
    TypeTree tree = GenerateTypeTree(textMesh);
    EXPECT_EQ(tree.m_Version, 3);
    const StoredField fields[] = {{"m_Text", "string", 0x8000},    {"m_OffsetZ", "float", 0},
                                  {"m_CharacterSize", "float", 0}, {"m_LineSpacing", "float", 0},
                                  {"m_Anchor", "SInt16", 0},       {"m_Alignment", "SInt16", 0},
                                  {"m_TabSize", "float", 0},       {"m_FontSize", "int", 0},
                                  {"m_FontStyle", "int", 0},       {"m_Font", "PPtr<Font>", 0}};
    ExpectOwnFields(tree, fields);

    // Detached copies: only the stored values count.
    textMesh.SetAnchor(-2);
    TextMesh* read = m_ReadObjects.Make<TextMesh>();
    ASSERT_TRUE(ReadObject<StreamReadTransfer>(*read, WriteObject(textMesh)));
    read->OnAfterLoad(1);
    EXPECT_EQ(read->GetText(), "AA");
    EXPECT_EQ(read->GetFont(), font);
    EXPECT_FLOAT_EQ(read->GetLineSpacing(), 2);
    EXPECT_EQ(read->GetAnchor(), -2);

    // Version 1 named the font m_Settings; versions 1 and 2 stored the
    // spacing as pixels added to the font's 20.
    const std::vector<UInt8> bytes = WriteObject(textMesh);
    std::prev(tree.m_Children.end())->m_Name = "m_Settings";
    tree.m_Version = 1;
    read = m_ReadObjects.Make<TextMesh>();
    ASSERT_TRUE(ReadObjectTolerantly(*read, tree, bytes));
    read->OnAfterLoad(1);
    EXPECT_EQ(read->GetFont(), font);
    EXPECT_FLOAT_EQ(read->GetLineSpacing(), 22.0f / 20.0f);

    // Without a spacing of the font's to relate to, the plain spacing.
    font->SetLineSpacing(0);
    read = m_ReadObjects.Make<TextMesh>();
    ASSERT_TRUE(ReadObjectTolerantly(*read, tree, bytes));
    read->OnAfterLoad(1);
    EXPECT_FLOAT_EQ(read->GetLineSpacing(), 1);
}

TEST_F(TextMeshTest, AnInactiveTextMeshIsNotLaidOutAtLoad)
{
    TextMesh& textMesh = MakeTextMesh({"MeshRenderer", "TextMesh"}, "A");
    textMesh.GetMesh()->Clear();
    textMesh.GetGameObject()->Deactivate(kDeactivateNormally);
    textMesh.OnAfterLoad(1);
    EXPECT_EQ(textMesh.GetMesh()->GetVertexCount(), 0u);
}

TEST_F(TextMeshTest, ALongTextKeepsTheQuadsTheMeshCanHold)
{
    LogCapture log;
    TextMesh& textMesh = MakeTextMesh({"TextMesh"}, std::string(17000, 'A'));
    EXPECT_EQ(textMesh.GetMesh()->GetVertexCount(), Mesh::kMaxVertexCount / 4 * 4);
    EXPECT_EQ(textMesh.GetMesh()->GetIndexCount(), Mesh::kMaxVertexCount / 4 * 6);
    EXPECT_EQ(log.Count(), 0u);
}
} // namespace
