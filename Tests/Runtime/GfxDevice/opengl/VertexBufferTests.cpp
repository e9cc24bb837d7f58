// Vertex buffers: interleaving, the client-array state module, buffer-object
// and client-memory buffers drawn into the batch master's pbuffer, and the
// dynamic stream's chunks.
#include "Runtime/GfxDevice/VertexBufferData.h"
#include "Runtime/GfxDevice/opengl/ARBVBO.h"
#include "Runtime/GfxDevice/opengl/DynamicNullVBO.h"
#include "Runtime/GfxDevice/opengl/NullVBO.h"
#include "Runtime/GfxDevice/opengl/VertexArraysGL.h"
#include "Runtime/Math/Color.h"

#include "Tests/Runtime/GfxDevice/opengl/GfxDeviceFixture.h"
#include "Tests/Runtime/GfxDevice/opengl/RecordingGLDispatch.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using Calls = std::vector<std::string>;
using Image = std::vector<std::uint8_t>;

// Side of the square view in pixels. An RGBA read-back is therefore 32 x 32 x 4 = 4096 bytes.
const int kImageSize = 32;

// A quad of two triangles over the lower left of the view, with a colour per
// corner, and a lone third triangle on top.
struct TestMesh
{
    // BeginImage loads identity matrices, so these are clip coordinates. The quad spans -1 to 0.5,
    // three quarters of each side, or 24 x 24 of the 32 x 32 pixels.
    float positions[5][3] = {{-1, -1, 0}, {0.5f, -1, 0}, {0.5f, 0.5f, 0}, {-1, 0.5f, 0}, {0.9f, 0.9f, 0}};
    // On a little-endian machine the lowest byte is read first as red, so 0xFF0000FF is opaque red
    // and 0xFF00FF00 opaque green.
    std::uint32_t colors[5] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF, 0xFF00FFFF};
    float uvs[5][2] = {};
    // The first six indices use vertices 0 to 3 and the last three use 2 to 4. Those spans are the
    // 4 and 3 vertices the draw calls pass. All three triangles wind counter-clockwise.
    std::uint16_t indices[9] = {0, 1, 2, 0, 2, 3, 2, 4, 3};

    // Points into this mesh without copying, so the mesh must outlive whatever keeps the pointers.
    // Channels 1, 4 and 5 are left out, which gives a vertex of 12 + 4 + 8 = 24 bytes.
    VertexBufferData Data()
    {
        VertexBufferData data;
        data.channels[0] = positions;
        data.channels[2] = colors;
        data.channels[3] = uvs;
        data.vertexCount = 5;
        data.indices = indices;
        data.indexCount = 9;
        return data;
    }
};

// Binds source channel 0 to slot 1 and channel 2 to slot 2, which reach GL as VertexPointer and
// ColorPointer. The uvs are stored in the buffers but not bound here.
ChannelAssigns PositionAndColor()
{
    ChannelAssigns channels;
    channels.Bind(0, 1);
    channels.Bind(2, 2);
    return channels;
}

// Resets everything the image depends on in the matrices, viewport and colour buffer, so that two
// images can be compared byte for byte.
void BeginImage()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, kImageSize, kImageSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

Image ReadImage()
{
    Image pixels(kImageSize * kImageSize * 4);
    glReadPixels(0, 0, kImageSize, kImageSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Draws the mesh's first two triangles, then the third from client indices.
Image DrawStored(VBO& vbo, TestMesh& mesh)
{
    // Nothing is uploaded here. A second call on the same buffer therefore shows what that buffer
    // refers to now, which the copy test relies on.
    BeginImage();
    vbo.DrawVBO(PositionAndColor(), 0, 6, kPrimitiveTriangles, 2, 4);
    // The trailing 1 and 3 are the primitive and vertex counts. With the 2 and 4 of the draw
    // before, they give the 3 triangles and 7 vertices that the statistics test expects.
    vbo.DrawCustomIndexed(PositionAndColor(), mesh.indices + 6, 3, kPrimitiveTriangles, 1, 3);
    return ReadImage();
}

// Uploads vertices before indices and then draws both parts. The upload check is an EXPECT, so an
// image is still returned after a failure.
Image DrawMesh(VBO& vbo, TestMesh& mesh)
{
    EXPECT_TRUE(vbo.UpdateVertexData(mesh.Data()));
    vbo.UpdateIndexData(mesh.Data());
    return DrawStored(vbo, mesh);
}

// Counts pixels with any colour. Alpha is left out because the clear colour has alpha 1, which
// would make the empty background count as lit.
int CountLit(const Image& image)
{
    int lit = 0;
    for (std::size_t i = 0; i < image.size(); i += 4)
        lit += (image[i] | image[i + 1] | image[i + 2]) != 0;
    return lit;
}

// Converting to std::string compares text and not pointers. A null name must not get here, so the
// dynamic chunk test checks its expected call before counting it.
template <class Name> int CountCalls(const Calls& calls, Name name)
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), std::string(name)));
}
} // namespace

TEST(VertexBufferData, InterleavedLayoutsOfChannelCombinations)
{
    struct Case
    {
        // Bit n stands for channel n, with the lowest bit for the positions.
        std::uint32_t mask;
        int stride;
        // Expected byte offset within one vertex, with -1 for a channel the mask leaves out.
        int offsets[kShaderChannelCount];
    };
    // Present channels are packed in channel order with sizes 12, 12, 4, 8, 8 and 16. For 0b111001
    // that puts channels 3, 4 and 5 at 12, 20 and 28, and the stride is 28 + 16 = 44.
    const Case cases[] = {
        {0b000101 | 0b001000, 24, {0, -1, 12, 16, -1, -1}},
        {0b111001, 44, {0, -1, -1, 12, 20, 28}},
        {0b111111, 60, {0, 12, 24, 28, 36, 44}},
        {0b000001, 12, {0, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(c.stride, GetVertexStride(c.mask));
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            // The offset of an absent channel is not checked, so this test makes no promise about
            // it.
            if (c.offsets[channel] >= 0)
            {
                EXPECT_EQ(c.offsets[channel], GetChannelOffsetInVertex(c.mask, channel));
            }
        }
    }
}

TEST(VertexBufferData, InterleavingCopiesEachChannelFromItsStride)
{
    // Positions packed, colours read every 8 bytes from a wider record.
    const float positions[2][3] = {{1, 2, 3}, {4, 5, 6}};
    // The second word of each record must not appear in the output. It would if the colours were
    // read as packed 4-byte values.
    const std::uint32_t colorRecords[2][2] = {{0x11223344, 0xDEAD}, {0x55667788, 0xBEEF}};
    VertexBufferData data;
    // The channel pointers are not const, hence the casts. Interleaving only needs to read from
    // them.
    data.channels[0] = const_cast<float*>(&positions[0][0]);
    data.channels[2] = const_cast<std::uint32_t*>(&colorRecords[0][0]);
    data.strides[2] = 8;
    data.vertexCount = 2;
    // Two vertices of 12 + 4 bytes. This is an ASSERT because the output array below has exactly
    // 32 bytes and a larger layout would be written past its end.
    ASSERT_EQ(32, GetInterleavedVertexDataSize(data));
    std::uint8_t out[32] = {};
    EXPECT_EQ(16, InterleaveVertexChannels(data, out));
    float position[3];
    std::uint32_t color = 0;
    // Vertex 1 starts at byte 16 and its colour at 16 + 12 = 28. Copying out with memcpy avoids
    // reading floats through a byte array of unknown alignment.
    std::memcpy(position, out + 16, 12);
    std::memcpy(&color, out + 28, 4);
    EXPECT_EQ(4.0f, position[0]);
    EXPECT_EQ(6.0f, position[2]);
    EXPECT_EQ(0x55667788u, color);
    std::memcpy(&color, out + 12, 4);
    EXPECT_EQ(0x11223344u, color);
}

TEST_F(GfxDeviceGL, DeviceMakesBufferObjectsOnlyWhenTheGLHasThem)
{
    // The fixture has to start with the capability on, or the first cast below would say nothing
    // about the flag.
    ASSERT_TRUE(gGraphicsCaps.hasVertexBufferObjects);
    VBO* vbo = device->CreateVBO();
    EXPECT_NE(nullptr, dynamic_cast<ARBVBO*>(vbo));
    device->DeleteVBO(vbo);
    // CreateVBO looks at the flag on each call, so changing it between two calls changes the class
    // of the second buffer.
    gGraphicsCaps.hasVertexBufferObjects = false;
    vbo = device->CreateVBO();
    EXPECT_NE(nullptr, dynamic_cast<NullVBO*>(vbo));
    device->DeleteVBO(vbo);
    // Comparing addresses shows that both calls return one shared stream and not a new one per
    // call.
    EXPECT_EQ(&device->GetDynamicVBO(), &device->GetDynamicVBO());
}

TEST_F(GfxDeviceGL, BufferObjectsHoldTheLayoutBehindTheirGaps)
{
    TestMesh mesh;
    ARBVBO vbo;
    ASSERT_TRUE(vbo.UpdateVertexData(mesh.Data()));
    vbo.UpdateIndexData(mesh.Data());
    // Vertex data starts after a gap of 32 bytes. Positions are then at 32, colours at 32 + 12 =
    // 44 and uvs at 44 + 4 = 48.
    EXPECT_EQ(32, vbo.GetChannelOffset(0));
    // A channel that is not stored reports 0 for both offset and stride.
    EXPECT_EQ(0, vbo.GetChannelOffset(1));
    EXPECT_EQ(44, vbo.GetChannelOffset(2));
    EXPECT_EQ(48, vbo.GetChannelOffset(3));
    EXPECT_EQ(24, vbo.GetChannelStride(0));
    EXPECT_EQ(0, vbo.GetChannelStride(1));
    // The index data has a gap of its own, 8 bytes long.
    EXPECT_EQ(8, vbo.GetIndexOffset());

    // Read back through a map: colour of vertex 1 at 32 + 24 + 12.
    VertexBufferData mapped;
    ASSERT_TRUE(vbo.MapVertexStream(mapped));
    EXPECT_EQ(nullptr, mapped.channels[1]);
    EXPECT_EQ(24, mapped.strides[0]);
    EXPECT_EQ(5, mapped.vertexCount);
    // The stream stays mapped until this call, and the pointers in mapped must not be used after
    // it.
    vbo.UnmapVertexStream();
    EXPECT_FALSE(vbo.IsMapped());
}

TEST_F(GfxDeviceGL, BufferObjectsAndClientArraysDrawTheSameImage)
{
    TestMesh mesh;
    ARBVBO buffers;
    const Image fromBuffers = DrawMesh(buffers, mesh);
    NullVBO direct;
    const Image fromMesh = DrawMesh(direct, mesh);
    NullVBO copied;
    // Has to be set before DrawMesh uploads, since the upload is where the vertices are copied or
    // merely pointed at.
    copied.SetCopyData(true);
    const Image fromCopy = DrawMesh(copied, mesh);
    // Guards against three equal but empty images. The quad alone covers 576 pixels, well above
    // the 256 asked for.
    EXPECT_GT(CountLit(fromBuffers), kImageSize * kImageSize / 4);
    EXPECT_TRUE(fromBuffers == fromMesh);
    EXPECT_TRUE(fromBuffers == fromCopy);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // The copy no longer reads the mesh: changing it does not change the image.
    mesh.colors[0] = 0;
    EXPECT_TRUE(DrawStored(copied, mesh) == fromCopy);
    // Without a copy the draw reads the mesh's own memory, so vertex 0 turns from red to black and
    // the image differs.
    EXPECT_FALSE(DrawStored(direct, mesh) == fromMesh);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// A copy of no vertices has nothing to point into: the channels it hands
// out are null rather than offsets from nowhere.
TEST_F(GfxDeviceGL, ACopyOfNoVerticesHandsOutNoChannels)
{
    TestMesh mesh;
    VertexBufferData data = mesh.Data();
    // The channel pointers stay set, so null channels in the result can only come from the zero
    // count.
    data.vertexCount = 0;
    NullVBO copied;
    copied.SetCopyData(true);
    ASSERT_TRUE(copied.UpdateVertexData(data));
    VertexBufferData source;
    ASSERT_TRUE(copied.GetVertexSource(source));
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        EXPECT_EQ(source.channels[channel], nullptr) << channel;
    // With vertices again, the channels point into the copy.
    ASSERT_TRUE(copied.UpdateVertexData(mesh.Data()));
    ASSERT_TRUE(copied.GetVertexSource(source));
    EXPECT_NE(source.channels[0], nullptr);
    // Being non-null is not enough, as a pointer straight into the mesh would pass that too.
    EXPECT_NE(source.channels[0], mesh.Data().channels[0]);
}

TEST_F(GfxDeviceGL, BufferUploadsAndDrawsAreCounted)
{
    GfxDeviceStats& stats = device->GetFrameStats();
    stats.SetStatsEnabled(true);
    TestMesh mesh;
    ARBVBO vbo;
    DrawMesh(vbo, mesh);
    EXPECT_EQ(1, stats.GetStateChanges(GfxDeviceStats::kVertexBufferUploads));
    // Five vertices of 24 bytes and the 32-byte gap make 152 bytes, so the gap counts as uploaded.
    EXPECT_EQ(5 * 24 + 32, stats.GetStateChanges(GfxDeviceStats::kVertexBufferBytes));
    EXPECT_EQ(1, stats.GetStateChanges(GfxDeviceStats::kIndexBufferUploads));
    // Nine 16-bit indices and the 8-byte gap make 26 bytes.
    EXPECT_EQ(9 * 2 + 8, stats.GetStateChanges(GfxDeviceStats::kIndexBufferBytes));
    EXPECT_EQ(2, stats.GetDrawCalls());
    EXPECT_EQ(3, stats.GetTriangles());
    EXPECT_EQ(7, stats.GetVertices());
    // The draws' time is gathered too, from client arrays as well.
    EXPECT_GT(stats.GetDrawTime(), 0u);
    // Clears the first buffer's counts, so the numbers below belong to the client-array draws
    // alone.
    stats.ResetFrame();
    NullVBO direct;
    DrawMesh(direct, mesh);
    EXPECT_EQ(2, stats.GetDrawCalls());
    EXPECT_GT(stats.GetDrawTime(), 0u);
    stats.SetStatsEnabled(false);
    // The reset follows the switch-off, so a draw time of zero afterwards means that the last
    // draws were not timed.
    stats.ResetFrame();
    DrawMesh(vbo, mesh);
    EXPECT_EQ(0u, stats.GetDrawTime());
}

TEST_F(GfxDeviceGL, IndicesUploadedAgainUseDynamicStorage)
{
    TestMesh mesh;
    ARBVBO vbo;
    // Set before the upload because the storage hint is given to GL when the data is sent.
    vbo.SetUsageMode(1);
    ASSERT_TRUE(vbo.UpdateVertexData(mesh.Data()));
    GLint usage = 0;
    // The query reads whichever buffer is bound to the target, so it depends on the upload leaving
    // its own buffer bound.
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
    EXPECT_EQ(GL_DYNAMIC_DRAW, usage);
    vbo.UpdateIndexData(mesh.Data());
    glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
    // The usage mode set above governs the vertex data only. Index storage starts as static and
    // changes to dynamic with the second upload.
    EXPECT_EQ(GL_STATIC_DRAW, usage);
    vbo.UpdateIndexData(mesh.Data());
    glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
    EXPECT_EQ(GL_DYNAMIC_DRAW, usage);

    // Without indices the buffer draws nothing.
    VertexBufferData noIndices = mesh.Data();
    noIndices.indices = nullptr;
    vbo.UpdateIndexData(noIndices);
    // The offset drops from 8 to 0, which shows that the earlier index data is no longer referred
    // to.
    EXPECT_EQ(0, vbo.GetIndexOffset());
    RecordingGLDispatch recorder;
    vbo.DrawVBO(PositionAndColor(), 0, 6, kPrimitiveTriangles, 2, 4);
    EXPECT_EQ(0, CountCalls(recorder.TakeCalls(), "DrawElements"));
}

TEST_F(GfxDeviceGL, AFailedMapKeepsTheOffsetsAndReportsFalse)
{
    TestMesh mesh;
    ARBVBO vbo;
    ASSERT_TRUE(vbo.UpdateVertexData(mesh.Data()));
    // Works on a copy of the dispatch table, so every other entry still reaches the real GL
    // function.
    GLDispatch failing = *gGL;
    failing.MapBufferARB = [](GLenum, GLenum) -> void* { return nullptr; };
    // No ASSERT may stand between this line and the one that restores gGL. It would return early
    // and leave the pointer aimed at a local table.
    GLDispatch* saved = std::exchange(gGL, &failing);
    VertexBufferData positionsOnly = mesh.Data();
    // Dropping the colours would change the layout, with the uvs moving to 32 + 12 = 44. Had the
    // failed update stored it, channel 2 would no longer report 44 below.
    positionsOnly.channels[2] = nullptr;
    VertexBufferData mapped;
    EXPECT_FALSE(vbo.UpdateVertexData(positionsOnly));
    EXPECT_FALSE(vbo.MapVertexStream(mapped));
    gGL = saved;
    EXPECT_EQ(44, vbo.GetChannelOffset(2));
}

TEST_F(GfxDeviceGL, ClientArraysChangeOnlyWhenTheirStateDoes)
{
    TestMesh mesh;
    NullVBO vbo;
    vbo.UpdateVertexData(mesh.Data());
    vbo.UpdateIndexData(mesh.Data());
    RecordingGLDispatch recorder;
    vbo.DrawVBO(PositionAndColor(), 0, 6, kPrimitiveTriangles, 2, 4);
    Calls first = recorder.TakeCalls();
    EXPECT_EQ(2, CountCalls(first, "EnableClientState"));
    // An identical second draw has to leave the enabled arrays alone, because the state module
    // remembers which ones are on.
    vbo.DrawVBO(PositionAndColor(), 0, 6, kPrimitiveTriangles, 2, 4);
    Calls second = recorder.TakeCalls();
    EXPECT_EQ(0, CountCalls(second, "EnableClientState") + CountCalls(second, "DisableClientState"));
    // The pointers are sent on each draw even when the enables are not. The lock has to follow
    // them and the unlock has to follow the draw.
    EXPECT_EQ(Calls({"BindBufferARB", "BindBufferARB", "VertexPointer", "ColorPointer", "LockArraysEXT",
                     "DrawElements", "UnlockArraysEXT"}),
              second);

    // Dropping the colour disables only its array; a reset state is sent again.
    ChannelAssigns positions;
    positions.Bind(0, 1);
    vbo.DrawVBO(positions, 0, 6, kPrimitiveTriangles, 2, 4);
    Calls third = recorder.TakeCalls();
    EXPECT_EQ(1, CountCalls(third, "DisableClientState"));
    EXPECT_EQ(0, CountCalls(third, "EnableClientState"));
    device->InvalidateState();
    // Throws away the calls made by the invalidation, so that only those of the next draw are
    // counted.
    recorder.TakeCalls();
    vbo.DrawVBO(positions, 0, 6, kPrimitiveTriangles, 2, 4);
    Calls afterReset = recorder.TakeCalls();
    EXPECT_EQ(1, CountCalls(afterReset, "EnableClientState"));
    // A lower bound: the disables must be at least 3, as the unknown state of unused arrays has to
    // be sent as well.
    EXPECT_LE(3, CountCalls(afterReset, "DisableClientState"));
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(GfxDeviceGL, SlotsWithoutAnArrayOfTheirOwn)
{
    TestMesh mesh;
    NullVBO vbo;
    vbo.UpdateVertexData(mesh.Data());
    vbo.UpdateIndexData(mesh.Data());
    ChannelAssigns channels;
    channels.Bind(0, 1);
    // One source channel feeds two slots. With vertex programs off neither sets a pointer, and
    // with them on one goes through VertexAttribPointerARB.
    channels.Bind(3, 4);
    channels.Bind(3, 14);
    const bool hadVertexPrograms = gGraphicsCaps.hasVertexPrograms;
    gGraphicsCaps.hasVertexPrograms = false;
    RecordingGLDispatch recorder;
    ConsoleCapture console;
    vbo.DrawVBO(channels, 0, 6, kPrimitiveTriangles, 2, 4);
    const std::string printed = console.Finish();
    EXPECT_NE(std::string::npos, printed.find("Warning: unspecified texcoord bound\n"));
    const Calls calls = recorder.TakeCalls();
    EXPECT_EQ(0, CountCalls(calls, "VertexAttribPointerARB"));
    EXPECT_EQ(0, CountCalls(calls, "TexCoordPointer"));
    gGraphicsCaps.hasVertexPrograms = hadVertexPrograms;
    vbo.DrawVBO(channels, 0, 6, kPrimitiveTriangles, 2, 4);
    EXPECT_EQ(1, CountCalls(recorder.TakeCalls(), "VertexAttribPointerARB"));
    // Turns off the arrays of the last draw, so that none stays enabled with a pointer into the
    // mesh, which ends with this test.
    ClearVertexArrayMaskGL();
    ApplyVertexArrayStatesGL();
}

TEST_F(GfxDeviceGL, IndicesPastTheVerticesAreReportedAndNotDrawn)
{
    TestMesh mesh;
    // Valid indices run from 0 to 4, so 5 is one past the end. It belongs to the third triangle,
    // yet the draw of the first six indices must be refused too.
    mesh.indices[7] = 5;
    for (bool buffers : {true, false})
    {
        SCOPED_TRACE(buffers);
        // CreateVBO picks its class from this flag, so the loop covers buffer objects and then
        // client arrays with the same checks.
        gGraphicsCaps.hasVertexBufferObjects = buffers;
        VBO* vbo = device->CreateVBO();
        vbo->UpdateVertexData(mesh.Data());
        vbo->UpdateIndexData(mesh.Data());
        // Capturing starts after the uploads, so the message about the index has to come from a
        // draw.
        LogCapture log;
        RecordingGLDispatch recorder;
        vbo->DrawVBO(PositionAndColor(), 0, 6, kPrimitiveTriangles, 2, 4);
        vbo->DrawCustomIndexed(PositionAndColor(), mesh.indices + 6, 3, kPrimitiveTriangles, 1, 3);
        EXPECT_EQ(0, CountCalls(recorder.TakeCalls(), "DrawElements"));
        EXPECT_TRUE(log.Contains("Mesh index 5 is out of range of its 5 vertices"));
        VertexBufferData bad = mesh.Data();
        // The large count would need 100000000 x 24 = 2.4 billion bytes, more than a signed 32-bit
        // size can hold.
        for (int count : {-1, 100000000})
        {
            bad.vertexCount = count;
            EXPECT_FALSE(vbo->UpdateVertexData(bad));
        }
        EXPECT_TRUE(log.Contains("Invalid vertex count 100000000 for a vertex buffer"));
        device->DeleteVBO(vbo);
    }
}

TEST_F(GfxDeviceGL, DynamicChunksDrawTheirPrimitiveCounts)
{
    struct Case
    {
        int type;
        int vertices;
        int indices;
        // Null when the chunk has nothing to draw.
        const char* call;
        int triangles;
    };
    // Strips give two triangles fewer than their vertices or indices, so 6 indices make 4. Eight
    // quad vertices are two quads and make 4 as well, while 6 list indices make 2.
    const Case cases[] = {
        {DynamicVBO::kIndexedTriangles, 4, 6, "DrawElements", 2},
        {DynamicVBO::kTriangleStrip, 3, 0, "DrawArrays", 1},
        {DynamicVBO::kQuads, 8, 0, "DrawArrays", 4},
        {DynamicVBO::kIndexedTriangleStrip, 4, 6, "DrawElements", 4},
        {DynamicVBO::kIndexedTriangles, 4, 0, nullptr, 0},
        {DynamicVBO::kTriangleStrip, 0, 0, nullptr, 0},
    };
    DynamicVBO& stream = device->GetDynamicVBO();
    GfxDeviceStats& stats = device->GetFrameStats();
    stats.SetStatsEnabled(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        SCOPED_TRACE(c.indices);
        stats.ResetFrame();
        void* vertices = nullptr;
        void* indices = nullptr;
        // Mask 0b101 is a position and a colour, 16 bytes a vertex. Room for 8 vertices and 6
        // indices covers each case, and the release then states how much was used.
        ASSERT_TRUE(stream.GetChunk(0b101, 8, 6, c.type, &vertices, &indices));
        // With every index zero the range check passes, and the triangles have no area. Only the
        // calls and counts matter here.
        std::memset(vertices, 0, 8 * 16);
        if (indices != nullptr)
            std::memset(indices, 0, 12);
        EXPECT_EQ(c.type == DynamicVBO::kIndexedTriangles || c.type == DynamicVBO::kIndexedTriangleStrip,
                  indices != nullptr);
        stream.ReleaseChunk(c.vertices, c.indices);
        RecordingGLDispatch recorder;
        stream.DrawChunk(PositionAndColor());
        const Calls calls = recorder.TakeCalls();
        EXPECT_EQ(c.call != nullptr ? 1 : 0, stats.GetDrawCalls());
        EXPECT_EQ(c.triangles, stats.GetTriangles());
        EXPECT_EQ(c.call != nullptr, stats.GetDrawTime() > 0);
        if (c.call != nullptr)
        {
            EXPECT_EQ(1, CountCalls(calls, c.call));
        }
        else
        {
            // An empty chunk must return before any GL call, not even binding buffers or setting
            // pointers.
            EXPECT_TRUE(calls.empty());
        }
    }
    stats.SetStatsEnabled(false);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(GfxDeviceGL, DynamicBuffersReserveEightVerticesAndOnlyGrow)
{
    // The capacities and the lock state are read through the concrete class. The cast is unchecked
    // and relies on the device's stream being this type.
    auto& stream = static_cast<DynamicNullVBO&>(device->GetDynamicVBO());
    void* vertices = nullptr;
    void* indices = nullptr;
    stream.GetChunk(0b11, 0, 0, DynamicVBO::kTriangleStrip, &vertices, &indices);
    EXPECT_TRUE(stream.IsLocked());
    // Mask 0b11 makes a 24-byte vertex. A request for none still reserves 8 of them, 192 bytes.
    EXPECT_EQ(8u * 24u, stream.GetVertexCapacity());
    EXPECT_EQ(nullptr, indices);
    stream.ReleaseChunk(0, 0);
    EXPECT_FALSE(stream.IsLocked());
    stream.GetChunk(0b1, 4, 30, DynamicVBO::kIndexedTriangles, &vertices, &indices);
    // Four vertices of 12 bytes need only 48, so the 192 bytes stay as they are.
    EXPECT_EQ(8u * 24u, stream.GetVertexCapacity());
    EXPECT_EQ(60u, stream.GetIndexCapacity());

    // A release claiming more than the chunk holds, or indices past the
    // vertices, draws nothing.
    LogCapture log;
    // The chunk was asked for with 4 vertices, and even the whole 192-byte buffer holds only 16 of
    // this size.
    stream.ReleaseChunk(17, 3);
    stream.GetChunk(0b1, 4, 30, DynamicVBO::kIndexedTriangles, &vertices, &indices);
    static_cast<std::uint16_t*>(indices)[1] = 9;
    stream.ReleaseChunk(4, 3);
    RecordingGLDispatch recorder;
    stream.DrawChunk(PositionAndColor());
    // An unknown type draws indexed triangles, so its indices are checked too.
    stream.GetChunk(0b1, 4, 30, 7, &vertices, &indices);
    static_cast<std::uint16_t*>(indices)[1] = 9;
    stream.ReleaseChunk(4, 3);
    stream.DrawChunk(PositionAndColor());
    EXPECT_TRUE(recorder.TakeCalls().empty());
    // One report for the oversized release and one for each of the two chunks with index 9.
    EXPECT_EQ(3u, log.Count());
}

TEST_F(GfxDeviceGL, ADrawWithVertexColoursMakesTheNextColourGoToGL)
{
    TestMesh mesh;
    NullVBO vbo;
    vbo.UpdateVertexData(mesh.Data());
    vbo.UpdateIndexData(mesh.Data());
    const ColorRGBAf grey(0.5f, 0.5f, 0.5f, 1.0f);
    device->SetColor(grey);
    RecordingGLDispatch recorder;
    ChannelAssigns positions;
    positions.Bind(0, 1);
    vbo.DrawVBO(positions, 0, 6, kPrimitiveTriangles, 2, 4);
    // The device remembers the colour and this draw used no colour array, so the repeated value is
    // not sent.
    device->SetColor(grey);
    EXPECT_EQ(0, CountCalls(recorder.TakeCalls(), "Color4fv"));
    // Drawing from a colour array leaves GL's current colour undefined. The remembered value has
    // to be dropped, or the next equal SetColor would be skipped wrongly.
    vbo.DrawVBO(PositionAndColor(), 0, 6, kPrimitiveTriangles, 2, 4);
    device->SetColor(grey);
    EXPECT_EQ(1, CountCalls(recorder.TakeCalls(), "Color4fv"));
    device->SetColor(grey);
    EXPECT_EQ(0, CountCalls(recorder.TakeCalls(), "Color4fv"));
}

TEST_F(GfxDeviceGL, AContextSwitchUnbindsTheBuffersAndTheNextDrawBindsThemAgain)
{
    TestMesh mesh;
    ARBVBO vbo;
    vbo.UpdateVertexData(mesh.Data());
    vbo.UpdateIndexData(mesh.Data());
    // Draws once before switching, so that there are bound buffers and enabled arrays for the
    // switch to undo.
    vbo.DrawVBO(PositionAndColor(), 0, 6, kPrimitiveTriangles, 2, 4);
    RecordingGLDispatch recorder;
    MakeGraphicsContextCurrent(GetMainGraphicsContext());
    const Calls switching = recorder.TakeCalls();
    // The texture units go first.
    const auto programs = std::find(switching.begin(), switching.end(), "UseProgramObjectARB");
    // Keeps the range of five below from running past the end. It also fails when the call was not
    // found, since the distance is then 0.
    ASSERT_LE(5, switching.end() - programs);
    EXPECT_EQ(Calls({"UseProgramObjectARB", "Disable", "Disable", "BindBufferARB", "BindBufferARB"}),
              Calls(programs, programs + 5));
    // Starts at a value GL would not report, so a query that writes nothing cannot pass as
    // unbound.
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(0, bound);
    vbo.DrawVBO(PositionAndColor(), 0, 6, kPrimitiveTriangles, 2, 4);
    const Calls draw = recorder.TakeCalls();
    // One bind for the vertices and one for the indices. The switch must also have cleared what
    // the device remembers, or both would be skipped.
    EXPECT_EQ(2, CountCalls(draw, "BindBufferARB"));
    EXPECT_EQ(2, CountCalls(draw, "EnableClientState"));
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}
