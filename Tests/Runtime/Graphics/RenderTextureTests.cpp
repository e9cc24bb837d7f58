/*
 * Checks how render textures are configured, created, activated, released and serialized, and how
 * a pool lends them out again, against a fake surface device that records targets, viewports and
 * live surfaces. A test builds textures through its fixture, adjusts the fake's capabilities
 * before the call that reads them, and then compares texture state, device state and captured log
 * reports. The active target and the on/off switch are static state of the texture class, so the
 * fixture clears the target before it destroys what the test made. The pool's fixture extends the
 * texture one and must empty the pool before the base teardown counts surfaces.
 */
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The path as log entries carry it, without an extension; ExpectOneReport compares it with the
// file of the entry.
constexpr const char* kRenderTextureFile = "Runtime/Graphics/RenderTexture";

// Owns the textures a test makes, so a test may leave them created or active when it ends.
// GoogleTest builds a new fixture object for each test, so capability changes made on the fake
// device do not carry over to the next one.
class RenderTextureTest : public ::testing::Test
{
protected:
    void SetUp() override { StartTextureModel(); }
    void TearDown() override
    {
        // Comes before the destruction below because releasing the active texture logs a report,
        // and the target must not refer to a texture that is about to go.
        RenderTexture::SetActive(nullptr);
        for (RenderTexture* texture : m_Textures)
            DestroyObjectLocked(texture);
        SetScreenViewportProvider(nullptr);
        // A leak check for every test on this fixture: once the textures are destroyed, a colour
        // or depth surface still alive fails the test that left it behind.
        EXPECT_EQ(0, m_Surfaces.liveSurfaces);
    }

    // Returns a configured texture without surfaces; the test calls Create or activates it. The
    // setters have to run in this state because most of them are refused once surfaces exist. The
    // fixture keeps the pointer and destroys the texture, so a test must not destroy it itself.
    RenderTexture* Make(int width = 256, int height = 256, int colorFormat = kRTFormatARGB32,
                        bool pow2 = false, bool cube = false)
    {
        RenderTexture* texture = NewObject<RenderTexture>();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetColorFormat(colorFormat);
        texture->SetIsPowerOfTwo(pow2);
        texture->SetCubemap(cube);
        m_Textures.push_back(texture);
        return texture;
    }

    // The one report of a call, with its file and line.
    static void ExpectOneReport(const LogCapture& log, const std::string& message, int line)
    {
        const std::vector<LogCapture::Entry> entries = log.Entries();
        // The assertion leaves only this helper, not the calling test, and it guards the
        // entries[0] reads below against an empty log.
        ASSERT_EQ(1u, entries.size()) << message;
        EXPECT_EQ(message, entries[0].message);
        EXPECT_EQ(kRenderTextureFile, entries[0].file);
        // The line is matched exactly, so the numbers in the test tables have to change whenever
        // the reporting statements report from another line.
        EXPECT_EQ(line, entries[0].line);
    }

    RecordingTextureDevice m_Device;
    // Its caps are read by the code under test during calls such as Create, so a test sets them
    // first. Its counters cover the surfaces of all textures together, not of one.
    FakeRenderSurfaceDevice m_Surfaces;
    std::vector<RenderTexture*> m_Textures;
};

TEST_F(RenderTextureTest, DepthBitsMapToDepthFormats)
{
    // Pairs of requested bits and expected format. Zero or less gives 0, 1 to 16 gives 1 and
    // anything above 16 gives 2, so 16 and 17 lie on either side of the step.
    const int cases[][2] = {{-5, 0}, {0, 0}, {1, 1}, {16, 1}, {17, 2}, {24, 2}, {32, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], DepthBitsToDepthFormat(c[0])) << c[0];
}

TEST_F(RenderTextureTest, ConstructionSetsDefaultsAndJoinsTheList)
{
    // Counts are compared with this starting value rather than with fixed numbers, so textures
    // already in the list do not matter.
    const int before = RenderTexture::GetRenderTextureCount();
    RenderTexture* texture = Make();
    EXPECT_EQ(before + 1, RenderTexture::GetRenderTextureCount());
    EXPECT_EQ(256, texture->GetWidth());
    EXPECT_EQ(kDepthFormat24Stencil8, texture->GetDepthFormat());
    EXPECT_EQ(1, texture->GetWrapMode());
    EXPECT_NE(texture->GetTextureID(), texture->GetSecondaryTextureID());
    EXPECT_EQ(kTexDim2D, texture->GetDimension());

    // One made by the loading thread joins in its after-load step, with mode bit 1.
    auto* loaded = static_cast<RenderTexture*>(
        Object::CreateObjectByClassID(RenderTexture::kClassID, 0, nullptr, kCreateObjectFromLoadingThread));
    // Created outside Make, so it is handed to the fixture by hand for TearDown to destroy.
    m_Textures.push_back(loaded);
    EXPECT_EQ(before + 1, RenderTexture::GetRenderTextureCount());
    // Mode 1 has only bit 0 set, so the count stays. Mode 3 is binary 11 and has bit 1, so the
    // texture joins; repeating mode 3 must not add it a second time.
    loaded->OnAfterLoad(1);
    EXPECT_EQ(before + 1, RenderTexture::GetRenderTextureCount());
    loaded->OnAfterLoad(3);
    EXPECT_EQ(before + 2, RenderTexture::GetRenderTextureCount());
    loaded->OnAfterLoad(3);
    EXPECT_EQ(before + 2, RenderTexture::GetRenderTextureCount());
}

TEST_F(RenderTextureTest, CreateChecksSizesAgainstTheRules)
{
    // A null error marks a row that must succeed; line is then unused, and the created sizes are
    // read only for those rows.
    struct Case
    {
        int width, height;
        bool pow2, cube;
        int maxSize;
        const char* error;
        int line;
        int createdWidth, createdHeight;
    };
    // A power-of-two texture over the limit is shrunk by halving both sides: 4096x1024 with a
    // limit of 2048 becomes 2048x512. A side does not go below 4, so 8192x8 with a limit of 16
    // becomes 16x4, and a limit of 3 is reported as too small even for 4x4. Without the
    // power-of-two flag nothing shrinks: 3000x20 fails, while 2048x2048 passes because the limit
    // itself is allowed. The 128x64 cube passes the power-of-two check and fails only because its
    // sides differ.
    const Case cases[] = {
        {300, 300, true, false, 2048, "RenderTexture.Create failed: width or height is not a power of two",
         159, 0, 0},
        {0, 16, false, false, 2048, "RenderTexture.Create failed: width & height must be larger than 0", 165,
         0, 0},
        {16, -3, false, false, 2048, "RenderTexture.Create failed: width & height must be larger than 0", 165,
         0, 0},
        {128, 64, true, true, 2048,
         "RenderTexture.Create failed: cube maps must be power of two and width must match height", 171, 0,
         0},
        {100, 100, false, true, 2048,
         "RenderTexture.Create failed: cube maps must be power of two and width must match height", 171, 0,
         0},
        {4, 4, true, false, 3, "RenderTexture.Create failed: maxRenderTextureSize is too small", 179, 0, 0},
        {3000, 20, false, false, 2048,
         "RenderTexture.Create failed: width and height must be smaller than max Render Texture Size", 193, 0,
         0},
        {4096, 1024, true, false, 2048, nullptr, 0, 2048, 512},
        {8192, 8, true, false, 16, nullptr, 0, 16, 4},
        {2048, 2048, false, false, 2048, nullptr, 0, 2048, 2048},
        {64, 64, true, true, 2048, nullptr, 0, 64, 64},
    };
    for (const Case& c : cases)
    {
        m_Surfaces.caps.maxRenderTextureSize = c.maxSize;
        RenderTexture* texture = Make(c.width, c.height, kRTFormatARGB32, c.pow2, c.cube);
        // Started after Make so that only reports from Create are counted.
        LogCapture log;
        const bool created = texture->Create();
        EXPECT_EQ(c.error == nullptr, created) << c.width << "x" << c.height;
        EXPECT_EQ(created, texture->IsCreated());
        if (c.error != nullptr)
            ExpectOneReport(log, c.error, c.line);
        else
        {
            EXPECT_EQ(0u, log.Count());
            EXPECT_EQ(c.createdWidth, texture->GetWidth());
            EXPECT_EQ(c.createdHeight, texture->GetHeight());
            // Looks at the surface as well as the texture: the reduced size has to reach the
            // device, not just the texture's own fields.
            EXPECT_EQ(c.createdWidth, FakeRenderSurfaceDevice::Get(texture->GetColorSurface()).width);
            EXPECT_FLOAT_EQ(1.0f / c.createdWidth, texture->GetTexelSize().x);
        }
        texture->Release();
    }
}

TEST_F(RenderTextureTest, CreateFailsQuietlyWhenRenderTexturesAreUnsupported)
{
    m_Surfaces.caps.renderTextures = false;
    RenderTexture* texture = Make();
    LogCapture log;
    EXPECT_FALSE(RenderTexture::IsRenderTextureSupported());
    EXPECT_FALSE(texture->Create());
    // False here means that the target did not change. This differs from a texture with bad sizes
    // on a device that supports render textures, where activation falls back to the screen.
    EXPECT_FALSE(RenderTexture::SetActive(texture));
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_EQ(0u, log.Count());
}

TEST_F(RenderTextureTest, SurfacesGetTheirTextureIDsByFormatAndCapabilities)
{
    struct Case
    {
        const char* name;
        int colorFormat, depthFormat;
        bool cube, depthTextureCaps, shadowMapCaps, attachable, buggyPacked;
        // Expected: whether a colour surface exists and its ID is the texture's,
        // and the depth surface's ID (0 none, 1 the texture's, 2 the secondary).
        bool colorSurface, colorOnOwnID;
        int depthID;
        bool depthIsTexture;
    };
    // A plain 2D colour texture puts its depth on the secondary ID. With a supported depth or
    // shadow map format the depth surface takes the texture's own ID instead, and the colour
    // surface exists with ID 0. A cube, a depth format of 0, depth textures that cannot be
    // attached, or the packed depth problem each leave the depth surface with ID 0, so it cannot
    // be sampled.
    const Case cases[] = {
        {"colour", kRTFormatARGB32, 2, false, true, true, true, false, true, true, 2, true},
        {"depth", kRTFormatDepth, 2, false, true, true, true, false, true, false, 1, false},
        {"shadow map", kRTFormatShadowMap, 2, false, true, true, true, false, true, false, 1, false},
        // Without the capability the depth formats get no colour surface here.
        {"depth unsupported", kRTFormatDepth, 2, false, false, true, true, false, false, false, 2, true},
        {"shadow map unsupported", kRTFormatShadowMap, 1, false, true, false, true, false, false, false, 2,
         true},
        {"cube", kRTFormatARGB32, 2, true, true, true, true, false, true, true, 0, false},
        {"no depth", kRTFormatARGB32, 0, false, true, true, true, false, true, true, 0, false},
        {"not attachable", kRTFormatARGB32, 2, false, true, true, false, false, true, true, 0, false},
        {"buggy packed", kRTFormatARGB32, 2, false, true, true, true, true, true, true, 0, false},
    };
    for (const Case& c : cases)
    {
        m_Surfaces.caps.depthRenderTextures = c.depthTextureCaps;
        m_Surfaces.caps.shadowMapRenderTextures = c.shadowMapCaps;
        m_Surfaces.caps.attachableDepthTextures = c.attachable;
        m_Surfaces.caps.buggyPackedDepthStencil = c.buggyPacked;
        RenderTexture* texture = Make(64, 64, c.colorFormat, true, c.cube);
        texture->SetDepthFormat(c.depthFormat);
        LogCapture log;
        ASSERT_TRUE(texture->Create()) << c.name;
        EXPECT_EQ(0u, log.Count()) << c.name;
        EXPECT_EQ(c.colorSurface, texture->GetColorSurface() != nullptr) << c.name;
        if (c.colorSurface)
        {
            EXPECT_EQ(c.colorOnOwnID ? texture->GetTextureID() : 0,
                      FakeRenderSurfaceDevice::Get(texture->GetColorSurface()).textureID)
                << c.name;
        }
        // Turns the depthID column into a real ID for this texture; IDs differ from texture to
        // texture, so the table can hold only the index.
        const int ids[] = {0, texture->GetTextureID(), texture->GetSecondaryTextureID()};
        const FakeRenderSurfaceDevice::Surface& depth =
            FakeRenderSurfaceDevice::Get(texture->GetDepthSurface());
        EXPECT_EQ(ids[c.depthID], depth.textureID) << c.name;
        EXPECT_EQ(c.depthFormat, depth.format) << c.name;
        // The flag follows the requested format, not the capability: the unsupported shadow map
        // row still expects it to be set.
        EXPECT_EQ(c.colorFormat == kRTFormatShadowMap, depth.shadowMap) << c.name;
        EXPECT_EQ(c.depthIsTexture, texture->IsDepthATexture()) << c.name;
        EXPECT_EQ(c.cube ? kTexDimCube : kTexDim2D, texture->GetDimension());
        texture->Release();
    }
}

TEST_F(RenderTextureTest, DepthTexturesSampleWithoutAnisotropy)
{
    RenderTexture* texture = Make(64, 64);
    texture->SetAnisoLevel(4);
    ASSERT_TRUE(texture->Create());
    EXPECT_TRUE(texture->IsDepthATexture());
    // The level of 4 set above is gone because creation gave this texture a depth texture.
    EXPECT_EQ(0, texture->GetAnisoLevel());
    // The settings reach both the colour and the depth texture.
    m_Device.existing.insert(texture->GetTextureID());
    m_Device.existing.insert(texture->GetSecondaryTextureID());
    // Drops calls recorded so far, so that the two entries expected below come from ApplySettings
    // alone: colour first, then depth.
    m_Device.ClearCalls();
    texture->ApplySettings();
    ASSERT_EQ(2u, m_Device.params.size());
    EXPECT_EQ(texture->GetTextureID(), m_Device.params[0].textureID);
    EXPECT_EQ(texture->GetSecondaryTextureID(), m_Device.params[1].textureID);

    RenderTexture* depth = Make(64, 64);
    depth->SetAnisoLevel(3);
    // Choosing a depth format clears the level of 3 at once, without any surfaces being created.
    depth->SetColorFormat(kRTFormatDepth);
    EXPECT_EQ(0, depth->GetAnisoLevel());
}

TEST_F(RenderTextureTest, SettersAreRefusedWhileCreated)
{
    // The set call must change the value that unchanged looks at, since the same pair is used
    // twice: refused while created, then accepted after Release. The lambdas capture nothing,
    // which is what lets them convert to plain function pointers.
    struct Case
    {
        const char* message;
        int line;
        void (*set)(RenderTexture&);
        bool (*unchanged)(const RenderTexture&);
    };
    const Case cases[] = {
        {"Resizing of render texture that is loaded not supported!", 419,
         [](RenderTexture& t) { t.SetWidth(32); }, [](const RenderTexture& t) { return t.GetWidth() == 64; }},
        {"Resizing of render texture that is loaded not supported!", 429,
         [](RenderTexture& t) { t.SetHeight(32); },
         [](const RenderTexture& t) { return t.GetHeight() == 64; }},
        {"Changing format of render texture that is loaded not supported!", 447,
         [](RenderTexture& t) { t.SetColorFormat(kRTFormatARGBHalf); },
         [](const RenderTexture& t) { return t.GetColorFormat() == kRTFormatARGB32; }},
        {"Setting depth of render texture that is loaded not supported!", 437,
         [](RenderTexture& t) { t.SetDepthFormat(1); },
         [](const RenderTexture& t) { return t.GetDepthFormat() == 2; }},
        {"Setting cubemap mode of render texture that is loaded not supported!", 358,
         [](RenderTexture& t) { t.SetCubemap(true); }, [](const RenderTexture& t) { return !t.IsCubemap(); }},
        {"Setting mipmap mode of render texture that is loaded not supported!", 371,
         [](RenderTexture& t) { t.SetMipMap(true); }, [](const RenderTexture& t) { return !t.GetMipMap(); }},
    };
    for (const Case& c : cases)
    {
        RenderTexture* texture = Make(64, 64, kRTFormatARGB32, true);
        ASSERT_TRUE(texture->Create());
        {
            // Scoped so that this capture ends before the second one starts; each then sees the
            // reports of a single set call.
            LogCapture log;
            c.set(*texture);
            ExpectOneReport(log, c.message, c.line);
            EXPECT_TRUE(c.unchanged(*texture)) << c.line;
            EXPECT_TRUE(texture->IsCreated());
        }
        texture->Release();
        // With the surfaces released the same call must go through silently, which shows that the
        // refusal depends on the created state and not on the value.
        LogCapture log;
        c.set(*texture);
        EXPECT_EQ(0u, log.Count());
        EXPECT_FALSE(c.unchanged(*texture)) << c.line;
    }

    // Setting the mip-map mode to its value reports nothing even when created.
    RenderTexture* texture = Make(64, 64, kRTFormatARGB32, true);
    ASSERT_TRUE(texture->Create());
    LogCapture log;
    texture->SetMipMap(false);
    EXPECT_EQ(0u, log.Count());
}

TEST_F(RenderTextureTest, MipMapsNeedTheCapabilityCreatedOrNot)
{
    m_Surfaces.caps.mipMappedRenderTextures = false;
    RenderTexture* texture = Make(64, 64, kRTFormatARGB32, true);
    LogCapture log;
    // Without the capability the request is dropped silently. The later call on the created
    // texture stays silent too, although a created texture on a capable device reports the same
    // change.
    texture->SetMipMap(true);
    EXPECT_FALSE(texture->GetMipMap());
    ASSERT_TRUE(texture->Create());
    texture->SetMipMap(true);
    EXPECT_FALSE(texture->GetMipMap());
    EXPECT_EQ(0u, log.Count());
}

TEST_F(RenderTextureTest, WidthResetsUVScaleAndTexelSize)
{
    RenderTexture* texture = Make(64, 32);
    EXPECT_FLOAT_EQ(1.0f / 64, texture->GetTexelSize().x);
    EXPECT_FLOAT_EQ(1.0f / 32, texture->GetTexelSize().y);
    EXPECT_EQ(Vector2f(1.0f, 1.0f), texture->GetUVScale());
}

TEST_F(RenderTextureTest, PowerOfTwoSwitchRecreatesSurfaces)
{
    RenderTexture* texture = Make(64, 64);
    ASSERT_TRUE(texture->Create());
    texture->SetIsPowerOfTwo(true);
    ASSERT_TRUE(texture->IsCreated());
    EXPECT_TRUE(FakeRenderSurfaceDevice::Get(texture->GetColorSurface()).powerOfTwo);
    // One colour and one depth surface. If the switch had made new surfaces without releasing the
    // old pair, the count would be 4.
    EXPECT_EQ(2, m_Surfaces.liveSurfaces);
}

TEST_F(RenderTextureTest, AfterLoadRoundsSizesAndFixesWrapModes)
{
    struct Case
    {
        int width, height, colorFormat;
        bool pow2, cube, mip;
        int wrap;
        int expectedWidth, expectedHeight, expectedWrap;
        bool expectedMip;
    };
    // Rounding goes to the nearest power of two, with ties going up: 300 becomes 256, 5 becomes 4,
    // and 3 and 6 become 4 and 8. The largest int gives 1 << 30, the highest power of two an int
    // can hold. A cube takes its height from its width, so 128x64 becomes 128x128. Sizes of zero
    // or less become 1. Wrap mode 0 turns into 1 without the power-of-two flag and for the depth
    // and shadow map formats, and the depth row also loses its mip maps.
    const Case cases[] = {
        {300, 300, kRTFormatARGB32, true, false, false, 0, 256, 256, 0, false},
        {3, 5, kRTFormatARGB32, true, false, false, 0, 4, 4, 0, false},
        {6, 1, kRTFormatARGB32, true, false, false, 0, 8, 1, 0, false},
        {128, 64, kRTFormatARGB32, true, true, false, 0, 128, 128, 0, false},
        {-7, 0, kRTFormatARGB32, false, false, false, 0, 1, 1, 1, false},
        {2147483647, 1 << 30, kRTFormatARGB32, true, false, false, 0, 1 << 30, 1 << 30, 0, false},
        {100, 60, kRTFormatARGB32, false, false, true, 1, 100, 60, 1, true},
        {64, 64, kRTFormatDepth, true, false, true, 0, 64, 64, 1, false},
        {64, 64, kRTFormatShadowMap, true, false, false, 0, 64, 64, 1, false},
    };
    for (const Case& c : cases)
    {
        RenderTexture* texture = Make(c.width, c.height, c.colorFormat, c.pow2, c.cube);
        texture->SetMipMap(c.mip);
        texture->SetWrapMode(c.wrap);
        texture->OnAfterLoad(4);
        EXPECT_EQ(c.expectedWidth, texture->GetWidth()) << c.width;
        EXPECT_EQ(c.expectedHeight, texture->GetHeight()) << c.height;
        EXPECT_EQ(c.expectedWrap, texture->GetWrapMode()) << c.width;
        EXPECT_EQ(c.expectedMip, texture->GetMipMap()) << c.width;
        // The texel size has to follow the corrected width: a stored 300 that became 256 gives
        // 1/256, not 1/300.
        EXPECT_FLOAT_EQ(1.0f / c.expectedWidth, texture->GetTexelSize().x);
    }
}

TEST_F(RenderTextureTest, SerializedFieldsKeepTheirOrder)
{
    // Width and height differ, so swapping them in the stream would show up in the checks below.
    RenderTexture* texture = Make(128, 64, kRTFormatARGBHalf, true, false);
    texture->SetDepthFormat(1);
    texture->SetMipMap(true);
    std::vector<UInt8> bytes;
    ASSERT_TRUE(WriteToMemoryBuffer(bytes, 0, [&](auto& write) { texture->Transfer(write); }));
    // After the empty name: width, height, depth format, colour format, then
    // the three bools padded to four bytes.
    SInt32 words[4];
    std::memcpy(words, &bytes[4], sizeof(words));
    EXPECT_EQ(128, words[0]);
    EXPECT_EQ(64, words[1]);
    EXPECT_EQ(1, words[2]);
    EXPECT_EQ(kRTFormatARGBHalf, words[3]);
    // Four 32-bit words starting at offset 4 end at byte 20, where the bools begin. The cubemap
    // flag is the only false one, so the 0 at byte 21 places it in the middle.
    EXPECT_EQ(1, bytes[20]);
    EXPECT_EQ(0, bytes[21]);
    EXPECT_EQ(1, bytes[22]);

    // Starts from the 256x256 defaults of Make, so the sizes checked below can only have come from
    // the stream.
    RenderTexture* read = Make();
    ReadFromMemoryBuffer<StreamReadTransfer>(bytes, 0, [&](auto& reader) { read->Transfer(reader); });
    EXPECT_EQ(128, read->GetWidth());
    EXPECT_EQ(64, read->GetHeight());
    EXPECT_EQ(1, read->GetDepthFormat());
    EXPECT_EQ(kRTFormatARGBHalf, read->GetColorFormat());
    EXPECT_TRUE(read->IsPowerOfTwo());
    EXPECT_TRUE(read->GetMipMap());
    EXPECT_EQ(texture->GetWrapMode(), read->GetWrapMode());
}

bool ScreenViewport(int viewport[4])
{
    const int values[4] = {10, 20, 300, 200};
    // The size is taken from the local array because the viewport parameter is really a pointer,
    // and its sizeof would be that of a pointer.
    std::memcpy(viewport, values, sizeof(values));
    return true;
}

TEST_F(RenderTextureTest, ActivationSetsTargetViewportAndFlip)
{
    SetScreenViewportProvider(&ScreenViewport);
    RenderTexture* texture = Make(128, 64);
    // The texture has no surfaces yet; activation creates them on demand, so callers need not call
    // Create first.
    EXPECT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_EQ(texture, RenderTexture::GetActive());
    EXPECT_TRUE(texture->IsCreated());
    EXPECT_EQ(texture->GetColorSurface(), m_Surfaces.activeColor);
    EXPECT_EQ(std::vector<int>({0, 0, 128, 64}),
              std::vector<int>(m_Surfaces.viewport, m_Surfaces.viewport + 4));
    EXPECT_TRUE(m_Surfaces.invertProjection);

    // The same texture again: false, and the viewport is left alone.
    const int viewports = m_Surfaces.viewportCount;
    // The return value tells whether the target changed, not whether the texture is usable.
    EXPECT_FALSE(RenderTexture::SetActive(texture));
    EXPECT_EQ(viewports, m_Surfaces.viewportCount);

    // The screen takes the screen viewport and no flip.
    EXPECT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_EQ(nullptr, m_Surfaces.activeColor);
    EXPECT_EQ(std::vector<int>({10, 20, 300, 200}),
              std::vector<int>(m_Surfaces.viewport, m_Surfaces.viewport + 4));
    EXPECT_FALSE(m_Surfaces.invertProjection);

    // Keeping the viewport; a device that stores targets as the screen does.
    m_Surfaces.caps.renderTargetsShareScreenOrientation = true;
    EXPECT_TRUE(RenderTexture::SetActive(texture, -1, RenderTexture::kKeepViewport));
    // Still the x of the screen viewport set a moment ago, although the target is now a 128x64
    // texture.
    EXPECT_EQ(10, m_Surfaces.viewport[0]);
    EXPECT_FALSE(m_Surfaces.invertProjection);

    // A pair the device refuses leaves the target alone.
    RenderTexture* depthOnly = Make(64, 64, kRTFormatShadowMap);
    // Turned off before the first activation creates the surfaces, so the shadow map gets no
    // colour surface and the device refuses the pair.
    m_Surfaces.caps.shadowMapRenderTextures = false;
    {
        LogCapture log;
        EXPECT_FALSE(RenderTexture::SetActive(depthOnly));
    }
    // Creation succeeded and only the activation failed, so the surfaces stay while the earlier
    // texture remains the target.
    EXPECT_TRUE(depthOnly->IsCreated());
    EXPECT_EQ(texture, RenderTexture::GetActive());

    // A texture that cannot be created falls back to the screen.
    RenderTexture* broken = Make(0, 0);
    LogCapture log;
    // True because the target really changed, from the earlier texture to the screen, even though
    // the requested texture could not be created.
    EXPECT_TRUE(RenderTexture::SetActive(broken));
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_EQ(nullptr, m_Surfaces.activeColor);
}

TEST_F(RenderTextureTest, ReleasingTheActiveTextureReportsAndForgetsIt)
{
    RenderTexture* texture = Make(32, 32);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    LogCapture log;
    texture->Release();
    ExpectOneReport(log, "Releasing render texture that is set to be RenderTexture.active!", 273);
    // The static pointer is cleared along with the surfaces, so a later call cannot reach a
    // released target through it.
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_FALSE(texture->IsCreated());
}

TEST_F(RenderTextureTest, SwitchingOffReleasesEverySurfaceUntilSwitchedOn)
{
    RenderTexture* first = Make(32, 32);
    RenderTexture* second = Make(64, 64);
    ASSERT_TRUE(first->Create());
    ASSERT_TRUE(RenderTexture::SetActive(second));
    // Two textures with a colour and a depth surface each; second got its pair from SetActive.
    EXPECT_EQ(4, m_Surfaces.liveSurfaces);
    {
        LogCapture log;
        RenderTexture::SetEnabled(false);
        // Switching off also releases the active texture, yet without the report that a direct
        // Release of it would log.
        EXPECT_EQ(0u, log.Count());
    }
    EXPECT_EQ(0, m_Surfaces.liveSurfaces);
    EXPECT_EQ(0, m_Surfaces.memory);
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_EQ(0, first->GetColorSurfaceMemory());
    // While switched off, activation neither changes the target nor creates surfaces on demand.
    EXPECT_FALSE(RenderTexture::SetActive(second));
    EXPECT_EQ(nullptr, m_Surfaces.activeColor);
    EXPECT_FALSE(second->IsCreated());

    RenderTexture::SetEnabled(true);
    // The texture object outlived the switch, so activating it again simply builds new surfaces
    // with the settings it kept.
    EXPECT_TRUE(RenderTexture::SetActive(second));
    EXPECT_EQ(second->GetColorSurface(), m_Surfaces.activeColor);

    RenderTexture::ReleaseAll();
    EXPECT_EQ(0, m_Surfaces.liveSurfaces);
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
}

TEST_F(RenderTextureTest, GrabPixelsCreatesAndCutsTheRectangle)
{
    RenderTexture* texture = Make(64, 32);
    // The rectangle spans -10 to 90 across and -4 to 46 down, so cutting it to the 64x32 texture
    // leaves 0, 0, 64, 32. The call also creates the surfaces, which Make had not done.
    texture->GrabPixels(-10, -4, 100, 50);
    EXPECT_TRUE(texture->IsCreated());
    texture->GrabPixels(5, 6, 20, 10);
    ASSERT_EQ(2u, m_Surfaces.grabs.size());
    EXPECT_EQ(std::vector<int>({0, 0, 64, 32}), m_Surfaces.grabs[0]);
    EXPECT_EQ(std::vector<int>({5, 6, 20, 10}), m_Surfaces.grabs[1]);
}

// The pool, with the render textures' fake device and a settable camera.
Rectf g_CameraRect;
// Global because the provider is a plain function and cannot reach the fixture. SetUp resets it,
// so a test starts without a camera unless it asks for one.
bool g_HasCamera = false;

bool CurrentCamera(Rectf& rect)
{
    rect = g_CameraRect;
    return g_HasCamera;
}

// Textures from the pool belong to the pool and are not in m_Textures, so the base teardown would
// not destroy them.
class RenderBufferManagerTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        SetCurrentCameraRectProvider(&CurrentCamera);
        g_HasCamera = false;
    }
    void TearDown() override
    {
        // Must run before the base TearDown, whose check for zero live surfaces would otherwise
        // count those of pooled textures.
        m_Pool.ReleaseAllTempBuffers();
        SetCurrentCameraRectProvider(nullptr);
        RenderTextureTest::TearDown();
    }

    // Shorthand for a plain 2D request. The depth argument is a depth format, not a number of
    // bits, and a size of -1 stands for the camera's size.
    RenderTexture* Get(int width = 64, int height = 64, int depth = 2, int color = kRTFormatARGB32)
    {
        return m_Pool.GetTempBuffer(width, height, depth, color, false, false);
    }

    RenderBufferManager m_Pool;
};

TEST_F(RenderBufferManagerTest, ReleasedTexturesAreReusedOnAnExactMatch)
{
    RenderTexture* first = Get();
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("TempBuffer 1", first->GetName());
    EXPECT_EQ(4, first->GetHideFlags());
    // The pool hands out a configured texture without surfaces; the activation below creates them.
    EXPECT_FALSE(first->IsCreated());
    ASSERT_TRUE(RenderTexture::SetActive(first));
    RenderTexture::SetActive(nullptr);
    m_Pool.ReleaseTempBuffer(first);
    // Returning a texture keeps its surfaces, which is the gain of reuse: the next matching
    // request finds them ready. A single collection does not remove it either.
    EXPECT_TRUE(first->IsCreated());
    m_Pool.GarbageCollectTempBuffers();

    EXPECT_EQ(first, Get());
    m_Pool.ReleaseTempBuffer(first);
    RenderTexture* other = Get(64, 64, 1);
    EXPECT_NE(first, other);
    EXPECT_STREQ("TempBuffer 2", other->GetName());
    EXPECT_EQ(1, other->GetDepthFormat());
    // Each request differs from the free texture in one property, so a match that ignored that
    // property would hand out first again.
    const RenderTexture* differing[] = {Get(64, 32), Get(32, 64), Get(64, 64, 2, kRTFormatARGBHalf),
                                        m_Pool.GetTempBuffer(64, 64, 2, kRTFormatARGB32, false, true),
                                        m_Pool.GetTempBuffer(64, 64, 2, kRTFormatARGB32, true, false)};
    for (const RenderTexture* texture : differing)
        EXPECT_NE(first, texture);
    // Only first was returned; the others are still taken and do not count as free.
    EXPECT_EQ(1, m_Pool.GetFreeCount());
}

TEST_F(RenderBufferManagerTest, FreeTexturesDieAtTheSixteenthCollection)
{
    RenderTexture* texture = Get();
    // Kept because the pointer may not be used once the pool has destroyed the texture, while the
    // ID can still be looked up.
    const int instanceID = texture->GetInstanceID();
    ASSERT_TRUE(texture->Create());
    m_Pool.ReleaseTempBuffer(texture);
    // Fifteen collections must leave the free texture alive; the one after the loop is the
    // sixteenth and destroys it.
    for (int collection = 1; collection <= 15; ++collection)
        m_Pool.GarbageCollectTempBuffers();
    EXPECT_TRUE(Object::IsObjectAvailable(instanceID));
    m_Pool.GarbageCollectTempBuffers();
    EXPECT_FALSE(Object::IsObjectAvailable(instanceID));
    EXPECT_EQ(0, m_Pool.GetFreeCount());
    // Its surfaces went with it: the device's memory is back to 0.
    EXPECT_EQ(0, m_Surfaces.memory);
}

TEST_F(RenderBufferManagerTest, TheFirstReleasedIsHandedOutFirst)
{
    RenderTexture* first = Get();
    RenderTexture* second = Get();
    // Returned in the opposite order to that of the requests, so the result shows that the order
    // of release decides, oldest first.
    m_Pool.ReleaseTempBuffer(second);
    m_Pool.ReleaseTempBuffer(first);
    EXPECT_EQ(second, Get());
    EXPECT_EQ(first, Get());
}

TEST_F(RenderBufferManagerTest, ReleasingTwiceOrAForeignTextureReports)
{
    RenderTexture* texture = Get();
    m_Pool.ReleaseTempBuffer(texture);
    RenderTexture* foreign = Make();
    // Covers a texture that is already free and one that never came from the pool; both end in the
    // same report, which carries the ID of the texture concerned.
    for (RenderTexture* released : {texture, foreign})
    {
        LogCapture log;
        m_Pool.ReleaseTempBuffer(released);
        const std::vector<LogCapture::Entry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ("Attempting to release RenderTexture that were not gotten as a temp buffer",
                  entries[0].message);
        EXPECT_EQ("Runtime/Graphics/RenderBufferManager", entries[0].file);
        EXPECT_EQ(186, entries[0].line);
        EXPECT_EQ(released->GetInstanceID(), entries[0].instanceID);
    }
    // The rejected releases added nothing. A second entry for the same texture would let the pool
    // lend it to two users at once.
    EXPECT_EQ(1, m_Pool.GetFreeCount());
    m_Pool.ReleaseTempBuffer(nullptr);
}

TEST_F(RenderBufferManagerTest, CameraSizedAndCubeRequests)
{
    // No camera is set yet, so there is no size to take and the request gives null.
    EXPECT_EQ(nullptr, Get(-1, -1));
    g_HasCamera = true;
    g_CameraRect = Rectf(0, 0, 640, 480.4f);
    RenderTexture* camera = Get(-1, -1);
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(640, camera->GetWidth());
    EXPECT_EQ(480, camera->GetHeight());
    // The -1 is resolved for each side separately: the width comes from the camera while the
    // height stays at 100.
    RenderTexture* halfCamera = Get(-1, 100);
    EXPECT_EQ(100, halfCamera->GetHeight());
    // A negative width and a height that is not a number must still give a usable texture; the
    // width is raised to 1.
    g_CameraRect = Rectf(0, 0, -5, NAN);
    RenderTexture* degenerate = Get(-1, -1);
    ASSERT_NE(nullptr, degenerate);
    EXPECT_EQ(1, degenerate->GetWidth());

    // A cube is refused when its sides differ, when they are not powers of two, or when its size
    // is to come from the camera. These requests return null rather than a corrected size.
    EXPECT_EQ(nullptr, m_Pool.GetTempBuffer(64, 32, 2, kRTFormatARGB32, true, false));
    EXPECT_EQ(nullptr, m_Pool.GetTempBuffer(48, 48, 2, kRTFormatARGB32, true, false));
    EXPECT_EQ(nullptr, m_Pool.GetTempBuffer(-1, -1, 2, kRTFormatARGB32, true, false));
    RenderTexture* cube = m_Pool.GetTempBuffer(64, 64, 2, kRTFormatARGB32, true, true);
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(kTexDimCube, cube->GetDimension());
}

TEST_F(RenderBufferManagerTest, TexturesDestroyedElsewhereAreSkipped)
{
    RenderTexture* texture = Get();
    m_Pool.ReleaseTempBuffer(texture);
    // Destroyed without telling the pool, whose free list still has an entry for it.
    DestroyObjectLocked(texture);
    RenderTexture* fresh = Get();
    // The second number shows that a new texture was made instead of the stale entry being handed
    // out.
    EXPECT_STREQ("TempBuffer 2", fresh->GetName());
    // Sixteen rounds are enough to age out the stale entry; fresh is still taken, so collection
    // does not touch it.
    for (int collection = 0; collection < 16; ++collection)
        m_Pool.GarbageCollectTempBuffers();
    EXPECT_EQ(0, m_Pool.GetFreeCount());
}

TEST_F(RenderBufferManagerTest, ReleaseAllDestroysTakenAndFreeTextures)
{
    // Only the ID is kept: this texture is never returned, and ReleaseAllTempBuffers destroys it
    // all the same, so pointers to taken textures do not survive that call.
    const int taken = Get()->GetInstanceID();
    RenderTexture* free = Get(32, 32);
    ASSERT_TRUE(free->Create());
    const int freeID = free->GetInstanceID();
    m_Pool.ReleaseTempBuffer(free);
    m_Pool.ReleaseAllTempBuffers();
    EXPECT_FALSE(Object::IsObjectAvailable(taken));
    EXPECT_FALSE(Object::IsObjectAvailable(freeID));
    EXPECT_EQ(0, m_Pool.GetFreeCount());
    EXPECT_EQ(0, m_Pool.GetTakenCount());
    EXPECT_EQ(0, m_Surfaces.liveSurfaces);
}
} // namespace
