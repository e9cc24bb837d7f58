// Screen GUI elements: the deferred registry, the GUI layer's drawing order,
// culling mask and hit tests, the texture's rectangle and colour, and the
// text's stored form.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cameratest;

namespace
{
// Draws nothing; logs its name when drawn and measures as its rectangle.
class RecordingElement : public GUIElement
{
    MIVRA_DECLARE_OBJECT_CLASS(RecordingElement, GUIElement, 196)
    RecordingElement(BaseAllocator* allocator, ObjectCreationMode mode) : GUIElement(allocator, mode) {}

    // The name is copied into the shared list, so the drawing order can still be read after an
    // element is destroyed.
    void RenderGUIElement() override { Drawn().push_back(GetGameObject()->GetName()); }
    // The camera is ignored, which lets tests pass a null one when they ask an element directly.
    Rectf GetScreenRect(Camera*) override { return rect; }

    // One list serves all elements and outlives each test, so SetUp empties it. A test that
    // renders twice clears it in between to see the second pass alone.
    static std::vector<std::string>& Drawn()
    {
        static std::vector<std::string> drawn;
        return drawn;
    }

    // Spans x from 100 to 150 and y from 100 to 120. Elements from MakeElement keep this
    // rectangle, so they lie on top of each other and only depth decides which one is hit at (120,
    // 110).
    Rectf rect{100, 100, 50, 20};
};
MIVRA_IMPLEMENT_OBJECT_CLASS(RecordingElement, kConcreteClass)

class ScreenGUITest : public CameraTest
{
protected:
    // An imported font of one character, 'A', 10 wide, with lines 16 high,
    // and a material.
    Font* MakeFont()
    {
        Font* font = objects.Make<Font>();
        font->SetGridFont(false);
        font->SetLineSpacing(16);
        CharacterInfo info;
        info.index = 'A';
        info.width = 10;
        // The height is negative: the glyph runs down from y 0 to -16, a full line.
        info.vert = Rectf(0, 0, 10, -16);
        font->GetCharacterRects().push_back(info);
        // Has to follow the push, because the character went straight into the font's vector.
        font->RebuildCharacterLookup();
        Material* material = Material::CreateMaterial(*objects.Make<Shader>(), Object::kHideAndDontSave);
        font->SetDefaultMaterial(objects.Adopt(material));
        return font;
    }

    void SetUp() override
    {
        // The element class defined above is listed too, since MakeElement creates it by its class
        // name. The classes are set up before the base SetUp runs.
        StartObjectModel<GameObject, Transform, Camera, Skybox, RenderSettings, Shader, Material,
                         RenderTexture, RenderManager, Mivra::Scene, CameraMessageLog, ScriptMapper,
                         Texture2D, Font, GUILayer, GUIText, GUITexture, RecordingElement>();
        CameraTest::SetUp();
        // Camera and layer sit on one game object, so Render can reach the camera through the
        // layer.
        layer = MakeGameObject({"Camera", "GUILayer"}).QueryComponent<GUILayer>();
        RecordingElement::Drawn().clear();
    }

    // The depth is the transform's local z, and the layer index is the culling mask bit that shows
    // the element. A new element takes part in the layer's hit tests only once Render has run.
    RecordingElement& MakeElement(const char* name, float z, int layerIndex = 0)
    {
        GameObject& gameObject = MakeGameObject({"RecordingElement"});
        gameObject.SetName(name);
        gameObject.SetLayer(layerIndex);
        gameObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, z));
        return *gameObject.QueryComponent<RecordingElement>();
    }

    // Takes the pending element changes into the registry as well as drawing, so tests also call
    // it just to bring hit tests up to date.
    void Render() { layer->RenderForCamera(*layer->QueryComponent<Camera>()); }

    TestObjects objects;
    GUILayer* layer = nullptr;
};
} // namespace

TEST_F(ScreenGUITest, LayerDrawsByLocalDepthWhatTheCullingMaskShows)
{
    // Created in the opposite order to the expected one, so creation order cannot pass for depth
    // order: -1 is drawn before 3.
    MakeElement("front", 3);
    MakeElement("back", -1);
    MakeElement("hidden", 0, 5);
    // Clears bit 5 alone. The other two elements are on layer 0 and stay visible, while "hidden"
    // would otherwise be drawn between them at depth 0.
    layer->QueryComponent<Camera>()->SetCullingMask(~(1u << 5));
    Render();
    EXPECT_EQ(RecordingElement::Drawn(), (std::vector<std::string>{"back", "front"}));
}

TEST_F(ScreenGUITest, HitTestsSeeTheRegistryAsOfTheLastRender)
{
    RecordingElement& element = MakeElement("first", 0);
    const Vector3f inside(120, 110, 0);
    // The element exists and covers the point, but no render has taken it into the registry yet.
    EXPECT_EQ(layer->HitTest(inside), nullptr);
    Render();
    EXPECT_EQ(layer->HitTest(inside), &element);

    // A higher element comes later; until the next render the first still wins.
    RecordingElement& above = MakeElement("above", 1);
    EXPECT_EQ(layer->HitTest(inside), &element);
    Render();
    // Both elements cover the point; the one drawn last, at depth 1, is the one hit.
    EXPECT_EQ(layer->HitTest(inside), &above);

    // Disabled: gone only after the next render.
    above.SetEnabled(false);
    EXPECT_EQ(layer->HitTest(inside), &above);
    Render();
    EXPECT_EQ(layer->HitTest(inside), &element);
}

// As in batch mode, where no layer renders: the change list stays bounded
// however often elements come and go, and the next render still takes each
// element to where its last change put it.
TEST_F(ScreenGUITest, ChangesWithoutARenderStayBoundedAndKeepTheirOutcome)
{
    RecordingElement& kept = MakeElement("kept", 0);
    RecordingElement& hidden = MakeElement("hidden", 1);
    // Puts both elements into the registry, so the changes that follow start from a state in which
    // "hidden" is present and topmost.
    Render();
    // Each round disables and enables one element and creates and destroys another, at least four
    // changes. Kept one by one, 3000 rounds would pile up some 12000 entries.
    for (int i = 0; i < 3000; ++i)
    {
        kept.SetEnabled(false);
        kept.SetEnabled(true);
        DestroyObjectLocked(MakeElement("passing", 2).GetGameObject());
    }
    // Unlike "kept", whose last change enables it, this one ends disabled, so the next render must
    // leave it out.
    hidden.SetEnabled(false);
    MakeElement("added", 3);
    EXPECT_LE(GetPendingGUIElementChangeCount(), 1024u);
    // Keeping the list short must not apply changes early: hit tests still see the last render,
    // where "hidden" at depth 1 lies above "kept" at 0.
    EXPECT_EQ(layer->HitTest(Vector3f(120, 110, 0)), &hidden);
    // Drops the names logged by the first render.
    RecordingElement::Drawn().clear();
    Render();
    // None of the 3000 passing elements is drawn, and the two that remain come in depth order, 0
    // before 3.
    EXPECT_EQ(RecordingElement::Drawn(), (std::vector<std::string>{"kept", "added"}));
    EXPECT_EQ(GetPendingGUIElementChangeCount(), 0u);
}

TEST_F(ScreenGUITest, LeftAndBottomEdgesAreInsideRightAndTopOutside)
{
    RecordingElement& element = MakeElement("edges", 0);
    Render();
    struct Case
    {
        float x, y;
        bool hit;
    };
    // The rectangle ends at x 150 and y 120. A point exactly there misses, 149.9 and 119.9 still
    // hit, and the corner (100, 100) belongs to the element.
    for (const Case& c : {Case{100, 100, true}, Case{149.9f, 119.9f, true}, Case{150, 110, false},
                          Case{120, 120, false}, Case{99.9f, 110, false}})
    {
        EXPECT_EQ(element.HitTest(Vector3f(c.x, c.y, 0), nullptr), c.hit) << c.x << "," << c.y;
        // The layer has to agree with the element's own test on each point, so both share the same
        // edge rule.
        EXPECT_EQ(layer->HitTest(Vector3f(c.x, c.y, 0)) == &element, c.hit) << c.x << "," << c.y;
    }
}

TEST_F(ScreenGUITest, IgnoreRaycastLayerIsDrawnButNeverHit)
{
    // Layer 2 is the one that hit tests pass over; the camera's mask still shows it.
    RecordingElement& element = MakeElement("ignored", 0, 2);
    Render();
    EXPECT_EQ(RecordingElement::Drawn(), std::vector<std::string>{"ignored"});
    EXPECT_EQ(layer->HitTest(Vector3f(120, 110, 0)), nullptr);
    // The element itself reports a hit, so it is the layer that leaves it out.
    EXPECT_TRUE(element.HitTest(Vector3f(120, 110, 0), nullptr));
}

TEST_F(ScreenGUITest, DestroyedElementsAreSkipped)
{
    RecordingElement& element = MakeElement("gone", 0);
    MakeElement("kept", 1);
    Render();
    DestroyObjectLocked(element.GetGameObject());
    // The element was destroyed after the render that registered it, and the layer is asked before
    // the next one. The point lies outside the shared rectangle, so "kept" is not hit either.
    EXPECT_EQ(layer->HitTest(Vector3f(0, 0, 0)), nullptr);
    RecordingElement::Drawn().clear();
    Render();
    EXPECT_EQ(RecordingElement::Drawn(), std::vector<std::string>{"kept"});
}

TEST_F(ScreenGUITest, TextureRectangleFollowsTheViewportAndTheInset)
{
    GameObject& gameObject = MakeGameObject({"GUITexture"});
    auto& texture = *gameObject.QueryComponent<GUITexture>();
    Transform& transform = *gameObject.QueryComponent<Transform>();
    transform.SetLocalPosition(Vector3f(0.5f, 0.5f, 0));
    // With no camera the measure is the 800 by 600 window. The position (0.5, 0.5) is the centre
    // and the scale covers the whole width, so x is 400 - 400 = 0.
    const Rectf full = texture.GetScreenRect(nullptr);
    EXPECT_FLOAT_EQ(full.x, 0);
    EXPECT_FLOAT_EQ(full.width, 800);
    EXPECT_FLOAT_EQ(full.height, 600);

    // A zero scale takes away the part that grows with the viewport, leaving the inset as the
    // whole size, placed relative to the position in pixels.
    transform.SetLocalScale(Vector3f(0, 0, 1));
    texture.SetPixelInset(Rectf(-32, -32, 64, 64));
    const Rectf fixed = texture.GetScreenRect(nullptr);
    EXPECT_FLOAT_EQ(fixed.x, 400 - 32);
    EXPECT_FLOAT_EQ(fixed.y, 300 - 32);
    EXPECT_FLOAT_EQ(fixed.width, 64);
    EXPECT_FLOAT_EQ(fixed.height, 64);

    // Without a texture it is still hit.
    Render();
    // The point is the middle of the rectangle from (368, 268) to (432, 332); the render before it
    // registers the element.
    EXPECT_EQ(layer->HitTest(Vector3f(400, 300, 0)), &texture);
}

TEST_F(ScreenGUITest, TextureColourIsClampedToBytes)
{
    GameObject& gameObject = MakeGameObject({"GUITexture"});
    auto& texture = *gameObject.QueryComponent<GUITexture>();
    texture.SetColor(ColorRGBAf(1.2f, 0.5f, -1.0f, 1.0f));
    const ColorRGBA32 bytes = texture.GetVertexColor();
    // Values outside 0 to 1 are clamped and the rest rounded to the nearest byte: 0.5 * 255 =
    // 127.5 gives 128, 1.2 gives 255 and -1 gives 0.
    EXPECT_EQ(std::vector<int>({bytes.r, bytes.g, bytes.b, bytes.a}), std::vector<int>({255, 128, 0, 255}));
}

TEST_F(ScreenGUITest, EmptyTextOrNoFontMeasuresNothing)
{
    GameObject& gameObject = MakeGameObject({"GUIText"});
    auto& text = *gameObject.QueryComponent<GUIText>();
    const Rectf empty = text.GetScreenRect(nullptr);
    EXPECT_FLOAT_EQ(empty.width, 0);
    // No built-in font here: reported, and nothing to measure.
    text.SetText("Hello");
    // Opened only now, so the message it holds comes from the measuring call that follows.
    LogCapture log;
    EXPECT_FLOAT_EQ(text.GetScreenRect(nullptr).width, 0);
    EXPECT_TRUE(log.Contains("Couldn't load default font!"));
}

TEST_F(ScreenGUITest, PixelCorrectTextIsMeasuredInWindowPixels)
{
    Font* font = MakeFont();
    GameObject& gameObject = MakeGameObject({"GUIText"});
    auto& text = *gameObject.QueryComponent<GUIText>();
    gameObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.5f, 0.25f, 0));
    text.SetFont(font);
    text.SetText("AA");
    // Anchor 4 centres the text on its position in both directions.
    text.SetAnchor(4);
    text.SetPixelOffset(Vector2f(0.3f, 0));
    const Rectf rect = text.GetScreenRect(nullptr);
    // Anchored at its centre on (400, 150) after the offset is rounded away.
    EXPECT_FLOAT_EQ(rect.x, 390);
    EXPECT_FLOAT_EQ(rect.y, 142);
    EXPECT_FLOAT_EQ(rect.width, 20);
    EXPECT_FLOAT_EQ(rect.height, 16);
}

// Scripts store font and material references by instance ID unchecked: one
// that names another kind of object reads as none.
TEST_F(ScreenGUITest, ReferencesToTheWrongClassReadAsNone)
{
    Font* font = MakeFont();
    Material* material = font->GetDefaultMaterial();
    GameObject& gameObject = MakeGameObject({"GUIText"});
    auto& text = *gameObject.QueryComponent<GUIText>();
    // A reference built from an ID alone carries no check of the class, so the getter has to find
    // the mismatch.
    text.SetFont(PPtr<Font>(material->GetInstanceID()));
    // Compared as plain objects, since the two pointer types differ. This asks only that the
    // material is not handed out as a font.
    EXPECT_NE(text.GetFont(), static_cast<Object*>(material));
    font->SetDefaultMaterial(PPtr<Material>(font->GetInstanceID()));
    EXPECT_EQ(font->GetDefaultMaterial(), nullptr);
    // Put back so that the text, which has no material of its own, can take the font's below.
    font->SetDefaultMaterial(material);
    text.SetFont(font);
    EXPECT_EQ(text.GetFont(), font);
    EXPECT_EQ(text.GetMaterial(), material);
}

TEST_F(ScreenGUITest, OlderTextDataConvertsLineSpacingAndPixelCorrection)
{
    using namespace serializetest;
    GameObject& gameObject = MakeGameObject({"GUIText"});
    auto& text = *gameObject.QueryComponent<GUIText>();
    text.SetFont(MakeFont());
    TypeTree tree = ObjectTypeTree(text);
    EXPECT_EQ(tree.m_Version, 3);
    // Written once in the current form. The loop reads these same bytes under each version number,
    // so differences in the result come from the conversion alone.
    const std::vector<UInt8> bytes = WriteObject(text);
    struct Case
    {
        int version;
        bool pixelCorrect;
        float lineSpacing;
    };
    // The stored spacing 1 was an addition to the font's 16.
    for (const Case& c : {Case{1, false, 17.0f / 16.0f}, Case{2, true, 17.0f / 16.0f}, Case{3, true, 1.0f}})
    {
        tree.m_Version = c.version;
        // The stored component part names the first one's game object.
        auto& read = *objects.Make<GUIText>();
        ASSERT_TRUE(ReadObjectTolerantly(read, tree, bytes));
        read.OnAfterLoad(1);
        EXPECT_EQ(read.GetPixelCorrect(), c.pixelCorrect) << c.version;
        EXPECT_FLOAT_EQ(read.GetLineSpacing(), c.lineSpacing) << c.version;
    }
}
