#include "External/shaderlang/Library/opengl/GLShaderDevice.h"
#include "External/shaderlang/Library/opengl/GfxPassDevice.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/Runtime/Math/MathTestUtilities.h"
#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace cameratest;

namespace
{
// The drawing code fills the chunk through an untyped pointer, so the order and size of these five
// floats must match what it writes: position first, then the texture coordinate.
struct Vertex
{
    float x, y, z, u, v;
};

// Hands out chunks (except the refused one) and keeps what was drawn.
class RecordingDynamicVBO : public DynamicVBO
{
public:
    // Logs the request even when it refuses it, and counts refused ones too, so refusedRequest is
    // the zero-based number of the request: 2 refuses the third.
    bool GetChunk(std::uint32_t channelMask, int maxVertices, int maxIndices, int primitiveType,
                  void** outVertices, void** outIndices) override
    {
        log.push_back("chunk");
        if (requests++ == refusedRequest)
            return false;
        EXPECT_EQ(channelMask, 9u);
        // A face is one quad of four corners drawn without indices, which is also why the index
        // pointer handed out is null.
        EXPECT_EQ(maxVertices, 4);
        EXPECT_EQ(maxIndices, 0);
        EXPECT_EQ(primitiveType, kQuads);
        *outVertices = m_Chunk;
        *outIndices = nullptr;
        return true;
    }
    // Copies the vertices out, because the next request hands out the same memory and overwrites
    // them.
    void ReleaseChunk(int vertices, int indices) override
    {
        EXPECT_EQ(vertices, 4);
        EXPECT_EQ(indices, 0);
        released.emplace_back(m_Chunk, m_Chunk + 4);
    }
    void DrawChunk(const ChannelAssigns&) override { log.push_back("draw"); }

    // The count starts at 0 and only grows, so -1 refuses nothing.
    int refusedRequest = -1;
    int requests = 0;
    std::vector<std::vector<Vertex>> released;
    // Refers to the device's log instead of owning one, so chunks and draws fall in line with
    // matrix changes and passes. The log must outlive this buffer.
    std::vector<std::string>& log;
    explicit RecordingDynamicVBO(std::vector<std::string>& sharedLog) : log(sharedLog) {}

private:
    // Room for exactly one face, the four vertices that GetChunk expects to be asked for.
    Vertex m_Chunk[4];
};

// Keeps the matrices as a device would and records each change. Matrix setters and draw calls go
// to the log, while coordinates are collected apart so that the log stays short enough to compare
// whole.
class RecordingDevice : public SkyboxDevice
{
public:
    RecordingDevice() : vbo(log)
    {
        // The three starting matrices differ from each other and from the identity, so one that is
        // left changed or swapped shows up in ExpectRestored.
        view.SetTranslate(Vector3f(1, 2, 3));
        world.SetScale(Vector3f(2, 2, 2));
        projection.SetPerspective(45, 1, 1, 100);
    }
    Matrix4x4f GetViewMatrix() const override { return view; }
    Matrix4x4f GetWorldMatrix() const override { return world; }
    Matrix4x4f GetProjectionMatrix() const override { return projection; }
    // Setting the view resets the world matrix. Code that restores both must therefore set the
    // view first, or the world it has put back is lost.
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        view = matrix;
        world = Matrix4x4f::identity;
        log.push_back("view");
    }
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        world = matrix;
        // Keeps each world matrix in order: the first is the cube's placement, the last is the one
        // given back.
        worlds.push_back(matrix);
        log.push_back("world");
    }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        projection = matrix;
        projections.push_back(matrix);
        log.push_back("projection");
    }
    DynamicVBO& GetDynamicVBO() override { return vbo; }
    void ImmediateBeginQuads() override { log.push_back("begin"); }
    void ImmediateTexCoordAll(float x, float y, float z) override { texCoords.emplace_back(x, y, z); }
    void ImmediateVertex(float x, float y, float z) override { vertices.emplace_back(x, y, z); }
    void ImmediateEnd() override { log.push_back("end"); }

    // Declared before the buffer, whose constructor takes a reference to it. A copied device would
    // have a buffer that still writes to the first one's log.
    std::vector<std::string> log;
    RecordingDynamicVBO vbo;
    Matrix4x4f view, world, projection;
    std::vector<Matrix4x4f> worlds, projections;
    std::vector<Vector3f> texCoords, vertices;
};

// Reports the pass count it is given and logs each pass set. The channels it returns are the same
// for each pass, and the recording buffer does not look at them.
class CountingMaterial : public SkyboxMaterial
{
public:
    CountingMaterial(int passes, std::vector<std::string>& sharedLog) : passCount(passes), log(sharedLog) {}
    int GetPassCount() const override { return passCount; }
    const ChannelAssigns* SetPass(int pass) override
    {
        log.push_back("pass " + std::to_string(pass));
        return &channels;
    }

    int passCount;
    std::vector<std::string>& log;
    ChannelAssigns channels;
};

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // Compares bit by bit with no tolerance: restored matrices must be the saved ones, not
    // recomputed, and even 0 and -0 count as different.
    return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}

// Points through a projection, as normalised device coordinates.
Vector3f Project(const Matrix4x4f& m, const Vector3f& p)
{
    // Multiplies the point, with w taken as 1, by the matrix row by row, then divides by the
    // resulting w. That w must not be zero; in the skybox projection it is -z, so points in front
    // of the camera have a positive one.
    float out[4];
    for (int row = 0; row < 4; ++row)
        out[row] = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
    return Vector3f(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
}

class SkyboxTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        camera = &MakeCamera();
    }
    // The device holds again what it had.
    void ExpectRestored(const RecordingDevice& device, const RecordingDevice& before)
    {
        EXPECT_TRUE(SameMatrix(device.view, before.view));
        EXPECT_TRUE(SameMatrix(device.world, before.world));
        EXPECT_TRUE(SameMatrix(device.projection, before.projection));
        // Stops the helper before the tail is taken, since three steps back from the end would
        // leave a shorter log.
        ASSERT_GE(device.log.size(), 3u);
        const std::vector<std::string> tail(device.log.end() - 3, device.log.end());
        // The view comes first because setting it resets the world matrix.
        EXPECT_EQ(tail, (std::vector<std::string>{"view", "world", "projection"}));
    }

    Camera* camera = nullptr;
};
} // namespace

TEST_F(SkyboxTest, SixPassesDrawOneFacePerPass)
{
    RecordingDevice device;
    // A second, unused device, holding the starting matrices to compare with.
    const RecordingDevice before;
    CountingMaterial material(6, device.log);
    RenderSkybox(&material, *camera, device);

    // The view is not touched before the drawing; only the cube's placement and the projection are
    // set.
    std::vector<std::string> expected = {"world", "projection"};
    // For each face the chunk is requested before its pass is set, and drawn after. This gives 2 +
    // 6 * 3 + 3 = 23 entries in all.
    for (int face = 0; face < 6; ++face)
        expected.insert(expected.end(), {"chunk", "pass " + std::to_string(face), "draw"});
    expected.insert(expected.end(), {"view", "world", "projection"});
    EXPECT_EQ(device.log, expected);

    // Each face is one side of the unit cube, its corners (0,1), (1,1), (1,0), (0,0).
    const Vector3f normals[6] = {Vector3f::zAxis,  -Vector3f::zAxis, Vector3f::xAxis,
                                 -Vector3f::xAxis, Vector3f::yAxis,  -Vector3f::yAxis};
    const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    ASSERT_EQ(device.vbo.released.size(), 6u);
    for (int face = 0; face < 6; ++face)
    {
        for (int corner = 0; corner < 4; ++corner)
        {
            const Vertex& v = device.vbo.released[face][corner];
            // Corners have coordinates of 1 or -1, so a dot product of exactly 1 puts the corner
            // on the plane of that face.
            EXPECT_EQ(Dot(Vector3f(v.x, v.y, v.z), normals[face]), 1.0f) << face;
            EXPECT_EQ(v.u, uvs[corner][0]);
            EXPECT_EQ(v.v, uvs[corner][1]);
        }
    }
    ExpectRestored(device, before);
}

TEST_F(SkyboxTest, ARefusedChunkLeavesOutItsFaceAndPass)
{
    RecordingDevice device;
    // The third request fails, which is the one for face 2.
    device.vbo.refusedRequest = 2;
    CountingMaterial material(6, device.log);
    RenderSkybox(&material, *camera, device);
    EXPECT_EQ(device.vbo.released.size(), 5u);
    // The pass is set only once its chunk is there, so a refusal skips both. Later faces keep
    // their own pass numbers and do not move up.
    EXPECT_EQ(std::count(device.log.begin(), device.log.end(), "pass 2"), 0);
    EXPECT_EQ(std::count(device.log.begin(), device.log.end(), "pass 3"), 1);
}

TEST_F(SkyboxTest, OtherPassCountsDrawTheWholeCubePerPass)
{
    // One count below six and one above, so the face-by-face way is taken for exactly six and not
    // for six or more.
    for (int passes : {1, 7})
    {
        RecordingDevice device;
        const RecordingDevice before;
        CountingMaterial material(passes, device.log);
        RenderSkybox(&material, *camera, device);
        EXPECT_EQ(std::count(device.log.begin(), device.log.end(), "begin"), passes);
        // Six faces of four corners for each pass: 24 for one pass, 168 for seven.
        EXPECT_EQ(device.vertices.size(), 24u * passes);
        // The texture coordinate of a corner is its position, the direction a cube map is looked
        // up with.
        EXPECT_EQ(device.texCoords, device.vertices);
        EXPECT_TRUE(device.vbo.released.empty());
        ExpectRestored(device, before);
    }

    // No passes: the matrices are set and given back, nothing drawn.
    RecordingDevice device;
    const RecordingDevice before;
    CountingMaterial none(0, device.log);
    RenderSkybox(&none, *camera, device);
    EXPECT_EQ(device.log, (std::vector<std::string>{"world", "projection", "view", "world", "projection"}));
    ExpectRestored(device, before);

    // No material: the device is not touched.
    RecordingDevice untouched;
    RenderSkybox(nullptr, *camera, untouched);
    EXPECT_TRUE(untouched.log.empty());
}

TEST_F(SkyboxTest, TheCubeSurroundsTheCameraUnderAProjectionWithoutFarPlane)
{
    Transform& transform = *camera->GetGameObject()->QueryComponent<Transform>();
    transform.SetWorldPosition(Vector3f(5, -6, 7));
    transform.SetWorldRotation(QuaternionFromEuler(Vector3f(0.3f, 1.1f, 0)));
    RecordingDevice device;
    CountingMaterial material(1, device.log);
    RenderSkybox(&material, *camera, device);

    // Near 0.3 and far 1000: half-size 10000 around the camera, whatever its rotation.
    ASSERT_FALSE(device.worlds.empty());
    // The first world matrix recorded is the one the cube is drawn with; the second is the
    // restored one.
    const Matrix4x4f& world = device.worlds[0];
    // The corner (1, 1, 1) lands at (5 + 10000, -6 + 10000, 7 + 10000), so the camera's rotation
    // has no part in it. Floats near 10000 are about 0.001 apart, hence the wider tolerance here.
    EXPECT_TRUE(Vector3Near(world.MultiplyPoint3(Vector3f(1, 1, 1)), Vector3f(10005, 9994, 10007), 1e-2f));
    EXPECT_TRUE(Vector3Near(world.MultiplyPoint3(Vector3f::zero), Vector3f(5, -6, 7), 1e-6f));

    const Matrix4x4f& projection = device.projections[0];
    // Depth is (-0.999999 * z - 1.999999 * 0.003) / -z. At the near plane this is -1, and for
    // distant points it approaches 0.999999 without reaching 1, so no distance is cut off by a far
    // plane.
    EXPECT_FLOAT_EQ(projection.Get(2, 2), -0.999999f);
    EXPECT_FLOAT_EQ(projection.Get(3, 2), -1.0f);
    EXPECT_FLOAT_EQ(projection.Get(2, 3), -1.999999f * 0.003f);
    EXPECT_EQ(projection.Get(3, 3), 0.0f);
    EXPECT_NEAR(Project(projection, Vector3f(0, 0, -0.003f)).z, -1.0f, 1e-5f);
    EXPECT_NEAR(Project(projection, Vector3f(0, 0, -1e9f)).z, 0.999999f, 1e-5f);
    Matrix4x4f cameraProjection;
    camera->GetProjectionMatrixWithNear(0.003f, cameraProjection);
    // Only the depth terms differ from the camera's own projection; the field of view and aspect
    // must be exactly the same.
    EXPECT_EQ(projection.Get(0, 0), cameraProjection.Get(0, 0));
    EXPECT_EQ(projection.Get(1, 1), cameraProjection.Get(1, 1));

    // Orthographic cameras share one projection whatever their size and aspect.
    camera->SetOrthographic(true);
    // The x and y scales stay 1 while w is -z, so a direction 45 degrees off the axis falls on the
    // edge of the image: a 90-degree view.
    Matrix4x4f expected = Matrix4x4f::identity;
    expected.Get(2, 2) = -0.999999f;
    expected.Get(3, 2) = -1.0f;
    expected.Get(2, 3) = -1.999999f * 0.003f;
    for (float size : {1.0f, 250.0f})
    {
        camera->SetOrthographicSize(size);
        camera->SetAspect(size);
        EXPECT_TRUE(SameMatrix(GetSkyboxProjection(*camera, 0.003f), expected)) << size;
    }
}

TEST_F(SkyboxTest, TheComponentHoldsAMaterialReference)
{
    GameObject& gameObject = MakeGameObject({"Camera", "Skybox"});
    Skybox& skybox = *gameObject.QueryComponent<Skybox>();
    EXPECT_EQ(skybox.GetMaterial(), nullptr);
    Material* material = NewObject<Material>();
    skybox.SetMaterial(material);
    EXPECT_EQ(skybox.GetMaterial(), material);
    skybox.SetMaterial(nullptr);
    EXPECT_EQ(skybox.GetMaterial(), nullptr);
    // Destroyed only after the component has let go of it.
    DestroyObjectLocked(material);

    const TypeTree tree = ObjectTypeTree(skybox);
    // Relies on the reference being the last field the component writes; a field added behind it
    // would be picked up here instead.
    const TypeTree& reference = tree.m_Children.back();
    EXPECT_EQ(reference.m_Name, "m_CustomSkybox");
    EXPECT_EQ(reference.m_Type, "PPtr<Material>");
    EXPECT_EQ(reference.m_MetaFlag & 0x800, 0x800u);
}

namespace
{
constexpr int kImageSize = 64;
// Indexed by face, in the order of the normals above: +Z, -Z, +X, -X, +Y, -Y. The shader's passes
// below use the same colours in the same order, so the two must change together.
constexpr unsigned char kFaceColours[6][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                              {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
// Six passes, each a flat colour of its own, as skybox shaders draw: no
// culling, no depth writes.
const char* kSixSidedShader = R"(Shader "Test/Six Sided" { SubShader {
    Pass { Cull Off ZWrite Off Color (1, 0, 0, 1) }
    Pass { Cull Off ZWrite Off Color (0, 1, 0, 1) }
    Pass { Cull Off ZWrite Off Color (0, 0, 1, 1) }
    Pass { Cull Off ZWrite Off Color (1, 1, 0, 1) }
    Pass { Cull Off ZWrite Off Color (0, 1, 1, 1) }
    Pass { Cull Off ZWrite Off Color (1, 0, 1, 1) }
} })";

// The graphics device on the batch-mode context, with passes applied to it.
class SkyboxOnDevice : public SkyboxTest
{
protected:
    // Asks for the offscreen context before SetUp starts the device.
    static void SetUpTestSuite() { SetUseOffscreenMasterContext(true); }
    void SetUp() override
    {
        SkyboxTest::SetUp();
        device = m_Device.Start();
        // A failure here ends SetUp and keeps the test body from running without a device.
        ASSERT_NE(device, nullptr);
        shader = NewObject<Shader>();
        shader->SetScriptText(kSixSidedShader);
        material = Material::CreateMaterialObject(0);
        material->SetShader(shader);
    }
    // Undoes SetUp in reverse: the material goes before the shader it uses, and both before the
    // device stops.
    void TearDown() override
    {
        DestroyObjectLocked(material);
        DestroyObjectLocked(shader);
        m_Device.Stop();
        SkyboxTest::TearDown();
    }

    GfxDevice* device = nullptr;
    TestGfxDevice m_Device;
    Shader* shader = nullptr;
    Material* material = nullptr;
};
} // namespace

TEST_F(SkyboxOnDevice, SixFacesDrawnAroundA90DegreeCamera)
{
    // Six passes are what leads to one face per pass; with another count the colours would not
    // belong to single faces.
    ASSERT_EQ(material->GetPassCount(), 6);
    // The window is made square before the aspect is taken from it. With an aspect of 1 and a
    // 90-degree view, one face fills the image exactly.
    manager.window = Rectf(0, 0, kImageSize, kImageSize);
    camera->UpdateImplicitAspect();
    camera->SetFieldOfView(90);
    Transform& transform = *camera->GetGameObject()->QueryComponent<Transform>();
    // Away from the origin, so the faces fit only if the cube is moved along with the camera.
    transform.SetWorldPosition(Vector3f(20, -30, 40));
    device->SetViewport(0, 0, kImageSize, kImageSize);

    struct Case
    {
        const char* what;
        Vector3f eulerRadians;
        // The face seen on the left and on the right half of the image.
        int left, right;
        bool orthographic = false;
    };
    // A turn of 45 degrees puts the edge between two side faces in the middle of the image, one
    // face on each half. Turns of 0, 90 and 180 degrees show a single face.
    const Case cases[] = {
        {"along +Z", {0, 0, 0}, 0, 0},
        {"along -Z", {0, kPI, 0}, 1, 1},
        {"between +Z and +X", {0, kPI / 4, 0}, 0, 2},
        {"between -X and +Z", {0, -kPI / 4, 0}, 3, 0},
        {"down", {kPI / 2, 0, 0}, 5, 5},
        {"up", {-kPI / 2, 0, 0}, 4, 4},
        // The skybox projection of an orthographic camera sees as a 90-degree one.
        {"orthographic, between +Z and +X", {0, kPI / 4, 0}, 0, 2, true},
    };
    for (const Case& c : cases)
    {
        transform.SetWorldRotation(QuaternionFromEuler(c.eulerRadians));
        camera->SetOrthographic(c.orthographic);
        // No face is black, so a pixel the skybox leaves out differs from each expected colour.
        device->Clear(kClearColor | kClearDepth, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        device->SetViewMatrix(camera->GetWorldToCameraMatrix());
        device->SetProjectionMatrix(camera->GetProjectionMatrix());
        // Read back from the device and not from the camera, so the later comparison is with what
        // the device really held.
        const Matrix4x4f view = device->GetViewMatrix();
        const Matrix4x4f projection = device->GetProjectionMatrix();
        RenderSkybox(material, *camera);
        std::vector<unsigned char> pixels(kImageSize * kImageSize * 4);
        ASSERT_TRUE(device->ReadScreenPixels(0, 0, kImageSize, kImageSize, pixels.data()));

        // Away from the seams every pixel of a half shows its face's colour.
        for (int y = 4; y < kImageSize - 4; y += 6)
        {
            for (int x = 4; x < kImageSize - 4; x += 6)
            {
                // Leaves out columns 28 and 34. Besides the seam itself, the cube's edge is 1.41
                // away there, so the top and bottom faces reach into the outer rows. At column 40
                // the side face extends to 1.27 / 1.41 = 0.90 of the half height, past the 0.86 of
                // row 4.
                if (x > kImageSize / 2 - 6 && x < kImageSize / 2 + 6)
                    continue;
                const unsigned char* expected = kFaceColours[x < kImageSize / 2 ? c.left : c.right];
                // Four bytes a pixel, rows one after the other: x 10 in row 4 starts at (4 * 64 +
                // 10) * 4 = 1064.
                const unsigned char* actual = &pixels[(static_cast<size_t>(y) * kImageSize + x) * 4];
                // Alpha is not compared.
                for (int channel = 0; channel < 3; ++channel)
                    ASSERT_NEAR(actual[channel], expected[channel], 2) << c.what << " at " << x << ", " << y;
            }
        }
        // The device has its matrices back.
        EXPECT_TRUE(SameMatrix(device->GetViewMatrix(), view));
        EXPECT_TRUE(SameMatrix(device->GetWorldMatrix(), Matrix4x4f::identity));
        EXPECT_TRUE(SameMatrix(device->GetProjectionMatrix(), projection));
    }
}
