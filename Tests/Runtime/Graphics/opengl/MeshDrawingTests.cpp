// Meshes on the graphics device: the vertex buffer filled only with what
// changed, a cube built by code drawn at once at a pose (also through a
// textured shader pass), compared with the image its pose gives, and meshes
// the game builder stored (MeshAssets.json) loaded, repaired and drawn.
#include "External/shaderlang/Library/ConvertShader.h"
#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "External/shaderlang/Library/opengl/GLShaderDevice.h"
#include "External/shaderlang/Library/opengl/GfxPassDevice.h"
#include "Runtime/Allocator/MivraDefaultAllocator.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshDrawing.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/opengl/GLDispatch.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/opengl/GfxTextureDevice.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Runtime/GfxDevice/opengl/GfxDeviceFixture.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// The view spans 2 units over 32 pixels, so one unit is 16 pixels and a centred unit cube covers
// pixels 8 to 23 both ways. The expected positions in the tests all rest on this ratio.
const int kImageSize = 32;
using Image = std::vector<std::uint8_t>;

// Lets a test keep a mesh on its stack. It is destroyed when the test body ends, which is before
// TearDown takes the device away, so its buffers are released while the device is there.
class TestMesh : public Mesh
{
public:
    TestMesh() : Mesh(&GetMivraDefaultAllocator(), kCreateObjectDefault) {}
};

struct Rgb
{
    std::uint8_t r, g, b;
};
// Faces +z, -z, +x, -x, +y, -y.
const Rgb kFaceColors[6] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                            {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

// A unit cube around the origin, four vertices per face, each face one
// colour and wound counter-clockwise seen from outside. Faces from
// `splitFace` on go to a second sub-mesh.
void MakeCube(Mesh& mesh, int splitFace = 6)
{
    // Per face: its normal axis and sign, and the two axes across it.
    struct Face
    {
        // In each row below, u cross v equals the normal; that is what makes the corner order
        // counter-clockwise from outside. A changed row must keep this, or the culling and normal
        // tests see the face from the wrong side.
        Vector3f normal, u, v;
    };
    const Face faces[6] = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
                           {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                           {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uv;
    std::vector<ColorRGBA32> colors;
    std::vector<UInt16> indices[2];
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int f = 0; f < 6; ++f)
    {
        // The vertices stored before this face, so its indices start there: face 2 begins at 8.
        const UInt16 base = static_cast<UInt16>(positions.size());
        for (const auto& corner : corners)
        {
            // The sum has components of 1 or -1 and is halved to reach the unit cube. Face 0 with
            // corner (1, -1) gives (0.5, -0.5, 0.5).
            positions.push_back((faces[f].normal + faces[f].u * corner[0] + faces[f].v * corner[1]) * 0.5f);
            uv.emplace_back(corner[0] * 0.5f + 0.5f, corner[1] * 0.5f + 0.5f);
            colors.emplace_back(kFaceColors[f].r, kFaceColors[f].g, kFaceColors[f].b, 255);
        }
        // Two triangles that share the diagonal from corner 0 to corner 2; face 2 gets 8, 9, 10
        // and 8, 10, 11.
        for (int i : {0, 1, 2, 0, 2, 3})
            indices[f < splitFace ? 0 : 1].push_back(static_cast<UInt16>(base + i));
    }
    // ASSERT_TRUE can only be used in a function returning void, which is why the mesh is filled
    // through a reference. UVs and colours have one entry for each of the 24 positions set here.
    ASSERT_TRUE(mesh.SetVertices(positions.data(), positions.size()));
    ASSERT_TRUE(mesh.SetUV(uv.data(), uv.size()));
    ASSERT_TRUE(mesh.SetColorsRGBA32(colors.data(), colors.size()));
    // The sub-meshes must exist before indices are given to them. With the default of 6 no face
    // reaches the second list, and the mesh has a single sub-mesh with all 36 indices.
    mesh.SetSubMeshCount(splitFace < 6 ? 2 : 1);
    for (size_t s = 0; s < mesh.GetSubMeshCount(); ++s)
        ASSERT_TRUE(mesh.SetIndicesUInt16(indices[s].data(), indices[s].size(), s, false));
}

// Channels that are not bound here stay out of the draw, so the plain image tests depend on the
// vertex colours alone and on neither normals nor texture coordinates.
ChannelAssigns PositionAndColor()
{
    ChannelAssigns channels;
    channels.Bind(0, 1);
    channels.Bind(2, 2);
    return channels;
}

// A square of one colour on black, in pixels [x0, x0 + 16) x [y0, y0 + 16).
Image ExpectedSquare(int x0, int y0, Rgb color)
{
    Image image(kImageSize * kImageSize * 4, 0);
    for (int y = 0; y < kImageSize; ++y)
    {
        for (int x = 0; x < kImageSize; ++x)
        {
            std::uint8_t* pixel = &image[(y * kImageSize + x) * 4];
            // The bounds are half open: x0 = 8 covers columns 8 to 23. Row 0 is the bottom one, as
            // in glReadPixels, so a larger y0 means higher up in the picture.
            const bool inside = x >= x0 && x < x0 + 16 && y >= y0 && y < y0 + 16;
            pixel[0] = inside ? color.r : 0;
            pixel[1] = inside ? color.g : 0;
            pixel[2] = inside ? color.b : 0;
            // Alpha is 255 inside and outside, since both the clear colour and the cube's colours
            // are opaque.
            pixel[3] = 255;
        }
    }
    return image;
}

// An image test runs BeginImage, a draw and ReadImage in that order, then compares the bytes with
// a computed picture. Uploads and draw calls are judged by the device's counters instead.
class MeshDrawing : public GfxDeviceGL
{
protected:
    void SetUp() override
    {
        GfxDeviceGL::SetUp();
        // Once per process, with every class a test here makes.
        StartObjectModel<TestTexture, Texture2D, Mesh, Shader, Material>();
        // The upload and draw call counters are read by many tests, so statistics must be on
        // before anything is drawn.
        device->GetFrameStats().SetStatsEnabled(true);
        device->SetViewMatrix(Matrix4x4f::identity);
    }
    void TearDown() override
    {
        // The camera function is global, so a test that sets one must not pass it on to the next.
        SetCurrentCameraViewFunction(nullptr);
        GfxDeviceGL::TearDown();
    }

    // Orthographic over [-1, 1] in every axis, looking down -z, depth tested.
    static void BeginImage()
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Near -1 and far 1 make a larger z the nearer one: z = 0.5 gets depth 0.25 and z = -0.5
        // gets 0.75. With GL_LESS the +z face therefore wins whatever order the faces are drawn
        // in.
        glOrtho(-1, 1, -1, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glViewport(0, 0, kImageSize, kImageSize);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        // The depth mask also governs glClear, so it has to be on before the clear below or old
        // depths would remain.
        glDepthMask(GL_TRUE);
        glDisable(GL_CULL_FACE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    static Image ReadImage()
    {
        // Four bytes per pixel make rows of 128 bytes, which fit GL's default row alignment
        // without padding.
        Image pixels(kImageSize * kImageSize * 4);
        glReadPixels(0, 0, kImageSize, kImageSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // The default of -1 draws all sub-meshes.
    Image Draw(Mesh& mesh, const Vector3f& position, const Quaternionf& rotation, int subMesh = -1)
    {
        BeginImage();
        DrawMeshNow(PositionAndColor(), mesh, position, rotation, subMesh);
        // A non-fatal check, because ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        return ReadImage();
    }

    // A running total, so tests either rely on the new device starting at zero or take the value
    // beforehand and compare.
    int VertexUploads() const
    {
        return device->GetFrameStats().GetStateChanges(GfxDeviceStats::kVertexBufferUploads);
    }
    int IndexUploads() const
    {
        return device->GetFrameStats().GetStateChanges(GfxDeviceStats::kIndexBufferUploads);
    }
};

// Components in the order x, y, z, w; w = 1 with the rest 0 is no rotation.
const Quaternionf kNoRotation(0, 0, 0, 1);
} // namespace

TEST_F(MeshDrawing, TheBufferUploadsOnlyWhatChanged)
{
    TestMesh mesh;
    MakeCube(mesh);
    const UInt32 positionsAndUV = kMeshChannelVertex | kMeshChannelUV;
    UInt32 missing = 0;
    // Asking for the buffer is what uploads it: the setters in MakeCube only left the mesh
    // changed, and the counters move here.
    VBO* vbo = mesh.GetVBO(positionsAndUV, missing);
    ASSERT_NE(vbo, nullptr);
    EXPECT_EQ(VertexUploads(), 1);
    EXPECT_EQ(IndexUploads(), 1);

    // Clean and no new channel: nothing uploads.
    EXPECT_EQ(mesh.GetVBO(positionsAndUV, missing), vbo);
    EXPECT_EQ(mesh.GetVBO(kMeshChannelVertex, missing), vbo);
    EXPECT_EQ(VertexUploads(), 1);
    EXPECT_EQ(IndexUploads(), 1);

    // New indices upload the indices alone; new UVs the vertices alone.
    std::vector<UInt32> triangles;
    mesh.GetTriangles(triangles, 0);
    // Cuts the 36 indices to those of the first two faces. The vertices are left alone, so their
    // counter must stay at 1.
    triangles.resize(12);
    ASSERT_TRUE(mesh.SetIndicesUInt32(triangles.data(), triangles.size(), 0, false));
    mesh.GetVBO(positionsAndUV, missing);
    EXPECT_EQ(VertexUploads(), 1);
    EXPECT_EQ(IndexUploads(), 2);
    // The values are the ones already there; setting them counts as a change even so, and the next
    // request uploads again.
    mesh.SetUV(mesh.m_UV.data(), mesh.m_UV.size());
    mesh.GetVBO(positionsAndUV, missing);
    EXPECT_EQ(VertexUploads(), 2);
    EXPECT_EQ(IndexUploads(), 2);

    // A channel not uploaded yet uploads the vertices again, keeping the others.
    mesh.GetVBO(kMeshChannelColor, missing);
    EXPECT_EQ(VertexUploads(), 3);
    // The buffer's channels add up over requests: colour joins the positions and UVs instead of
    // replacing them.
    EXPECT_EQ(mesh.GetVBOChannels(), positionsAndUV | kMeshChannelColor);
}

TEST_F(MeshDrawing, MissingChannelsAreReportedAndStandInsSupplied)
{
    TestMesh mesh;
    MakeCube(mesh);
    // Emptied directly so that the mesh has no colours when they are asked for at the end of the
    // test.
    mesh.m_Colors.clear();
    UInt32 missing = 0;
    // Normals and tangents are missing; the second UV set is the first.
    const UInt32 wanted = kMeshChannelVertex | kMeshChannelNormal | kMeshChannelUV1 | kMeshChannelTangent;
    mesh.GetVBO(wanted, missing);
    // The second UV set was asked for as well but is not reported, because the first one stands in
    // for it.
    EXPECT_EQ(missing, kMeshChannelNormal | kMeshChannelTangent);
    VertexBufferData desc;
    EXPECT_EQ(mesh.FillVertexBufferDesc(desc, wanted), missing);
    EXPECT_EQ(desc.channels[4], mesh.m_UV.data());
    EXPECT_EQ(desc.strides[4], 8);
    EXPECT_EQ(desc.strides[0], 0);

    // A smaller request reuses the buffer and its record, cut to the request.
    const int uploads = VertexUploads();
    mesh.GetVBO(kMeshChannelVertex | kMeshChannelNormal, missing);
    // Tangents are still missing from the buffer, but they were not part of this request and so
    // are not reported.
    EXPECT_EQ(missing, kMeshChannelNormal);
    EXPECT_EQ(VertexUploads(), uploads);

    // Colours of a mesh without them are made opaque white and kept.
    EXPECT_EQ(mesh.FillVertexBufferDesc(desc, kMeshChannelColor), 0u);
    // Asserted before the access below, because reading entry 7 needs the array to have been
    // filled.
    ASSERT_EQ(mesh.m_Colors.size(), mesh.GetVertexCount());
    EXPECT_EQ(mesh.m_Colors[7], ColorRGBA32(255, 255, 255, 255));
}

TEST_F(MeshDrawing, ACubeBuiltByCodeDrawsAtItsPose)
{
    TestMesh mesh;
    MakeCube(mesh);
    // Facing the viewer: the +z face, over the middle half of the image.
    EXPECT_EQ(Draw(mesh, Vector3f::zero, kNoRotation), ExpectedSquare(8, 8, kFaceColors[0]));
    // A quarter turn about y brings the -x face forward; moved right by a
    // quarter of the view, 4 pixels.
    const float half = std::sqrt(0.5f);
    EXPECT_EQ(Draw(mesh, Vector3f(0.25f, 0, 0), Quaternionf(0, half, 0, half)),
              ExpectedSquare(12, 8, kFaceColors[3]));

    // One strip draws the same picture.
    mesh.Optimize();
    // Asserted before drawing, since otherwise the comparison below would only repeat the triangle
    // list from above.
    ASSERT_NE(mesh.GetSubMesh(0).isTriStrip, 0u);
    EXPECT_EQ(mesh.GetSubMeshCount(), 1u);
    EXPECT_EQ(Draw(mesh, Vector3f::zero, kNoRotation), ExpectedSquare(8, 8, kFaceColors[0]));
}

TEST_F(MeshDrawing, ACubeDrawnWithATexturedPassMixesItsTextureAndColours)
{
    ShaderLang::InitializeGlobalPropertySheet();
    InstallGfxTextureDevice();
    // The shader device is given this pass device by reference, so the pass device has to outlive
    // it.
    auto passDevice =
        std::make_unique<ShaderLang::GfxPassDevice>(*device, ShaderLang::GetTextureStageCaps(gGraphicsCaps));
    auto shaderDevice = std::make_unique<ShaderLang::GLShaderDevice>(gGraphicsCaps, *passDevice);
    // The pass multiplies the texture by the vertex colour, so both have to arrive for the
    // expected picture. Culling is off, and each of the three channels it needs is bound by name.
    const char text[] = R"(Shader "Cube" { SubShader { Pass {
        Cull Off
        BindChannels { Bind "vertex", vertex Bind "color", color Bind "texcoord", texcoord0 }
        SetTexture [_MainTex] { combine texture * primary }
    } } })";
    std::unique_ptr<ShaderLang::ParserShader> parsed;
    ShaderErrors errors;
    std::unique_ptr<ShaderLang::IntShader> shader(
        ShaderLang::CompileShader(text, std::strlen(text), parsed, errors, *shaderDevice));
    ASSERT_NE(shader, nullptr);
    // Two texels, point sampled: white on the left of every face, grey on the right.
    const int texture = device->CreateTextureID();
    const std::uint8_t texels[8] = {255, 255, 255, 255, 128, 128, 128, 255};
    device->UploadTexture2D(texture, ::kTexDim2D, texels, 2, 1, kTexFormatRGBA32, 1, true, 0, 0);
    device->SetTextureParams(texture, ::kTexDim2D, 0, 1, 1, false);
    ShaderLang::PropertySheet sheet;
    FastPropertyName mainTex;
    // The name has to match the one in brackets in the shader text, or the pass would not find
    // this texture.
    mainTex.Init("_MainTex");
    sheet.SetTextureWithTexelSize(mainTex, texture, 2, 1, 0.5f, 1.0f, 1.0f, 1.0f);

    TestMesh mesh;
    MakeCube(mesh);
    BeginImage();
    // Applied after BeginImage, which sets GL state directly and could undo part of the pass. The
    // result tells the draw which mesh channels this pass wants.
    const ChannelAssigns* channels = shader->GetSubShaders()[0]->GetPasses()[0]->Apply(sheet, *passDevice, 0);
    ASSERT_NE(channels, nullptr);
    DrawMeshNow(*channels, mesh, Vector3f::zero, kNoRotation, -1);
    const Image image = ReadImage();
    Image expected = ExpectedSquare(8, 8, kFaceColors[0]);
    // The face spans columns 8 to 23, so the border between the two texels falls at 16. Red there
    // is 255 * 128 / 255 = 128; green and blue are 0 on this face already, so only the first byte
    // changes.
    for (int y = 8; y < 24; ++y)
        for (int x = 16; x < 24; ++x)
            expected[(y * kImageSize + x) * 4] = 128;
    int mismatches = 0;
    // A difference of up to 2 passes, which leaves room for rounding in the multiplication.
    for (size_t i = 0; i < image.size(); ++i)
        mismatches += std::abs(image[i] - expected[i]) > 2;
    EXPECT_EQ(mismatches, 0);

    // Released from the user down to what it uses: the shader before the device that compiled it,
    // that device before the pass device, and the texture while the texture device is still
    // installed.
    shader.reset();
    sheet.Clear();
    shaderDevice.reset();
    passDevice.reset();
    device->DeleteTexture(texture);
    RemoveGfxTextureDevice();
}

TEST_F(MeshDrawing, ACubeDrawnWithAMaterialTakesTheMaterialsColour)
{
    auto passDevice =
        std::make_unique<ShaderLang::GfxPassDevice>(*device, ShaderLang::GetTextureStageCaps(gGraphicsCaps));
    // Only a plain pointer is handed over, so it is taken back at the end of the test, before the
    // unique_ptr destroys the pass device.
    SetShaderPassDevice(passDevice.get());
    Shader* shader = NewObject<Shader>();
    shader->SetScriptText(R"(Shader "Tinted" {
        Properties { _Color ("Color", Color) = (1, 1, 1, 1) }
        SubShader { Pass { Cull Off Color [_Color] } } })");
    Material* material = Material::CreateMaterialObject(0);
    material->SetShader(shader);
    FastPropertyName color;
    color.Init("_Color");
    // Green replaces the white that the shader text gives as the default for _Color.
    material->SetColor(color, ColorRGBAf(0, 1, 0, 1));

    TestMesh mesh;
    MakeCube(mesh);
    BeginImage();
    const ChannelAssigns* channels = material->SetPass(0);
    ASSERT_NE(channels, nullptr);
    DrawMeshNow(*channels, mesh, Vector3f::zero, kNoRotation, -1);
    // The front face is red in the mesh. Green all over shows that the pass's colour was used and
    // the vertex colours were not.
    EXPECT_EQ(ReadImage(), ExpectedSquare(8, 8, Rgb{0, 255, 0}));

    DestroyObjectLocked(material);
    DestroyObjectLocked(shader);
    SetShaderPassDevice(nullptr);
}

TEST_F(MeshDrawing, TheCurrentCameraGivesTheViewAndTheDevicesMatricesComeBack)
{
    TestMesh mesh;
    MakeCube(mesh);
    Matrix4x4f view = Matrix4x4f::identity;
    // Row 1, column 3 is the y translation: half a unit, or 8 pixels, which moves the square from
    // row 8 to row 16.
    view.Get(1, 3) = 0.5f;
    device->SetViewMatrix(view);
    Matrix4x4f world = Matrix4x4f::identity;
    // Three units to the right would put the cube outside the image, so the draw has to replace
    // this world matrix with its own pose.
    world.Get(0, 3) = 3;
    device->SetWorldMatrix(world);

    // Without a camera the device's view stays: the cube is 8 pixels up.
    EXPECT_EQ(Draw(mesh, Vector3f::zero, kNoRotation), ExpectedSquare(8, 16, kFaceColors[0]));
    // The camera's view replaces the device's and is not added to it: a quarter unit left moves
    // the square from column 8 to 4, and its row goes back from 16 to 8.
    SetCurrentCameraViewFunction(
        [](Matrix4x4f& worldToCamera)
        {
            worldToCamera = Matrix4x4f::identity;
            worldToCamera.Get(0, 3) = -0.25f;
            return true;
        });
    EXPECT_EQ(Draw(mesh, Vector3f::zero, kNoRotation), ExpectedSquare(4, 8, kFaceColors[0]));
    // Compared after both draws, so the device's own view and world must have been put back each
    // time, with a camera and without one.
    EXPECT_TRUE(std::equal(view.m_Data, view.m_Data + 16, device->GetViewMatrix().m_Data));
    EXPECT_TRUE(std::equal(world.m_Data, world.m_Data + 16, device->GetWorldMatrix().m_Data));
}

TEST_F(MeshDrawing, AMirroringMatrixKeepsTheFacesThatFaceTheViewer)
{
    TestMesh mesh;
    MakeCube(mesh);
    auto drawCulled = [&](const Matrix4x4f& matrix)
    {
        // BeginImage switches culling off, so it has to run before culling is enabled here.
        BeginImage();
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        DrawMeshNow(PositionAndColor(), mesh, matrix, -1);
        glDisable(GL_CULL_FACE);
        return ReadImage();
    };
    const Image plain = drawCulled(Matrix4x4f::identity);
    // Guards the comparison below: if culling removed the front face in both draws, two black
    // images would be equal and prove nothing.
    EXPECT_NE(plain, ExpectedSquare(0, 0, Rgb{0, 0, 0}));
    // Mirrored in x the cube looks the same: the winding is turned back.
    Matrix4x4f mirror;
    // A negative scale on one axis reverses the winding on screen. Without a correction, back face
    // culling would drop the red front face and show the inside of the green one.
    mirror.SetScale(Vector3f(-1, 1, 1));
    EXPECT_EQ(drawCulled(mirror), plain);
    // The correction is for the one draw only and must not remain set for later ones.
    EXPECT_FALSE(device->GetStateGL().normalsBackfaceFlip);
}

TEST_F(MeshDrawing, AScaledMatrixKeepsTheLightingOfItsNormals)
{
    TestMesh mesh;
    MakeCube(mesh);
    // MakeCube gives no normals. As faces share no vertices, each face gets its own flat normal.
    mesh.RecalculateNormals();
    const ColorRGBAf black(0, 0, 0, 0);
    device->SetFFLighting(true, false, kColorMatDisabled);
    // Only the diffuse colour is white, so the brightness measured depends on the light and the
    // normal alone.
    device->SetMaterial(black, ColorRGBAf(1, 1, 1, 1), black, black, 0);
    GfxVertexLight light;
    light.position[2] = -1.0f;
    // A fourth component of 0 makes the light directional, so moving or scaling the cube does not
    // change its angle. It meets the front face head on, which gives 0.5 * 255, or about 128.
    light.position[3] = 0.0f;
    light.color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    device->SetLight(0, light);
    device->EnableLight(0);
    ChannelAssigns channels;
    channels.Bind(0, 1);
    channels.Bind(1, 3);
    auto centre = [&](const Matrix4x4f& matrix)
    {
        BeginImage();
        DrawMeshNow(channels, mesh, matrix, -1);
        // The red byte of pixel (16, 16), which the front face still covers at each scale used
        // below.
        return ReadImage()[(16 * kImageSize + 16) * 4];
    };
    const std::uint8_t unscaled = centre(Matrix4x4f::identity);
    EXPECT_NEAR(unscaled, 128, 2);
    // Normals change with the inverse of the scale: at 0.5 they would be twice as long and the
    // result 255 instead of 128. The second scale differs per axis, so the length must be right
    // there too.
    for (const Vector3f& scale : {Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0.5f, 0.75f, 0.25f)})
    {
        Matrix4x4f scaled;
        scaled.SetScale(scale);
        EXPECT_NEAR(centre(scaled), unscaled, 2) << scale.x << " " << scale.y << " " << scale.z;
    }
    device->DisableLights(0);
    device->SetFFLighting(false, false, kColorMatDisabled);
}

TEST_F(MeshDrawing, SubMeshesAreDrawnOneByOneAndAnIndexPastTheEndDrawsTheLast)
{
    TestMesh mesh;
    MakeCube(mesh, 1); // the front face alone in sub-mesh 0, the back one behind it in sub-mesh 1
    // Taken as a base, so that the checks count only the draws made in this test.
    const int draws = device->GetFrameStats().GetDrawCalls();
    EXPECT_EQ(Draw(mesh, Vector3f::zero, kNoRotation, 0), ExpectedSquare(8, 8, kFaceColors[0]));
    // Index 5 falls back to sub-mesh 1. That one lacks the front face, so the green back face
    // shows through.
    EXPECT_EQ(Draw(mesh, Vector3f::zero, kNoRotation, 5), ExpectedSquare(8, 8, kFaceColors[1]));
    Draw(mesh, Vector3f::zero, kNoRotation, -1);
    // One draw for each of the two single sub-meshes and two for the whole mesh.
    EXPECT_EQ(device->GetFrameStats().GetDrawCalls(), draws + 4);

    // Without indices nothing is drawn, and nothing reported.
    TestMesh empty;
    const Vector3f positions[3] = {};
    empty.SetVertices(positions, 3);
    LogCapture log;
    Draw(empty, Vector3f::zero, kNoRotation);
    DrawMeshSubMesh(PositionAndColor(), empty, 0);
    EXPECT_EQ(device->GetFrameStats().GetDrawCalls(), draws + 4);
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(MeshDrawing, StoredMeshesAreCheckedAndUploadedWhenLoaded)
{
    // The manager is given a relative path, so the base directory must point at the test data; it
    // is set back at the end because it is global.
    SetBaseDirectory(std::string(MIVRA_MESH_ASSETS_FOLDER) + "/Data");
    auto manager = std::make_unique<PathNamePersistentManager>(2);
    auto load = [&](SInt32 localID)
    {
        // Turning the ID into a pointer is what loads the object. The cast gives null for an
        // object of another class, which the assertions after each load catch.
        return dynamic_cast<Mesh*>(static_cast<Object*>(
            PPtr<Object>(manager->PathAndLocalIDToInstanceID("sharedassets0.assets", localID))));
    };
    // Started before the first load, so that messages given while loading are caught.
    LogCapture log;
    Mesh* quad = load(1);
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(log.Count(), 0u);
    // Every stored channel is uploaded at once.
    EXPECT_EQ(quad->GetVBOChannels(), kMeshChannelVertex | kMeshChannelColor | kMeshChannelUV);
    // Loading has already uploaded the buffer, so the first draw finds nothing left to do.
    EXPECT_FALSE(quad->AreVerticesDirty() || quad->AreIndicesDirty());
    EXPECT_EQ(Draw(*quad, Vector3f::zero, kNoRotation), ExpectedSquare(8, 8, kFaceColors[0]));

    Mesh* damaged = load(2);
    ASSERT_NE(damaged, nullptr);
    EXPECT_TRUE(log.Contains("Mesh 'Damaged': the normals do not match the vertex count"));
    EXPECT_TRUE(log.Contains("Mesh 'Damaged': indices reference vertices that do not exist"));
    // The bad parts are dropped and the mesh itself still loads, so a damaged asset yields a mesh
    // that draws nothing.
    EXPECT_TRUE(damaged->m_Normals.empty());
    EXPECT_EQ(damaged->GetIndexCount(), 0u);
    const int draws = device->GetFrameStats().GetDrawCalls();
    Draw(*damaged, Vector3f::zero, kNoRotation);
    EXPECT_EQ(device->GetFrameStats().GetDrawCalls(), draws);

    // 32-bit indices are drawn as 16-bit ones.
    Mesh* wide = load(3);
    ASSERT_NE(wide, nullptr);
    EXPECT_TRUE(wide->m_Use16BitIndices);
    std::vector<UInt32> triangles;
    wide->GetTriangles(triangles, 0);
    // The indices keep their values through the conversion to 16 bits.
    EXPECT_EQ(triangles, (std::vector<UInt32>{0, 1, 2, 0, 2, 3}));

    // The meshes go before the manager that loaded them.
    for (Mesh* mesh : {quad, damaged, wide})
        DestroyObjectLocked(mesh);
    manager.reset();
    SetBaseDirectory("");
}
