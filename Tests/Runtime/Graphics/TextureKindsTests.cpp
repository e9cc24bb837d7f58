/*
 * Checks the cube map and volume kinds of texture, the values of the built-in textures, and the
 * packing of many textures into one atlas. The tests share a pattern: make textures, act on them
 * through calls such as Apply or PackTextureAtlas, then read back either the raw image data or
 * what a RecordingTextureDevice noted. Where uploads are counted, ClearCalls comes first, so that
 * earlier work does not show in the count. The built-in textures are the one state that lasts
 * across tests: they are made once for their suite, after StartTextureModel and with a device in
 * place, and destroyed when the suite ends.
 */
#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureAtlas.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/Persistent/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/BuiltinTextures/BuiltinTextures.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Gives each test its own device and its own set of objects, so uploads and textures do not carry
// over from one test to the next.
class TextureKindsTest : public ::testing::Test
{
protected:
    void SetUp() override { StartTextureModel(); }
    template <class T> T* Make() { return m_Objects.Make<T>(); }

    // Declared before m_Objects, so it is destroyed after it: the device still exists while the
    // test's textures go away. Keep this order.
    RecordingTextureDevice m_Device;
    TestObjects m_Objects;
};

TEST_F(TextureKindsTest, CubemapFacesAreSquarePowersOfTwoAndAlwaysSix)
{
    Cubemap* cube = Make<Cubemap>();
    EXPECT_EQ(cube->GetDimension(), kTexDimCube);
    // An image count of 1 is asked for on purpose: a cube map sets the count to 6 itself. The
    // complete image size covers one face, here 64 * 64 * 3 = 12288 bytes, not the whole cube.
    ASSERT_TRUE(cube->InitTexture(64, 64, kTexFormatRGB24, 0, 1));
    EXPECT_EQ(cube->GetImageCount(), 6);
    EXPECT_EQ(cube->GetCompleteImageSize(), 64 * 64 * 3);
    struct Case
    {
        int width, height;
        const char* error;
    };
    // 48 x 32 breaks both rules but must give only the power-of-two message, so the size test
    // comes before the square test and stops there. 64 x 32 passes the first and fails the second.
    for (const Case c :
         {Case{64, 32, "Cubemap faces must be square"}, Case{48, 48, "Texture has non-power of two size"},
          Case{48, 32, "Texture has non-power of two size"}})
    {
        LogCapture log;
        EXPECT_FALSE(cube->InitTexture(c.width, c.height, kTexFormatRGB24));
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_TRUE(log.Contains(c.error)) << c.width << "x" << c.height;
        // A refused size must leave the texture as the last good InitTexture made it, so the old
        // width and face count are still there after each failure.
        EXPECT_EQ(cube->GetDataWidth(), 64);
        EXPECT_EQ(cube->GetImageCount(), 6);
    }
}

TEST_F(TextureKindsTest, VolumesNeedPowerOfTwoSizesAndDepth)
{
    Texture3D* volume = Make<Texture3D>();
    EXPECT_EQ(volume->GetDimension(), kTexDim3D);
    LogCapture log;
    // Width and height are fine here; only the depth of 12 is refused, with the same message as a
    // bad width. A depth of 8 then works on the same object, so a failed call does not spoil it
    // for later ones.
    EXPECT_FALSE(volume->InitTexture(16, 16, kTexFormatARGB32, 0, 12));
    EXPECT_TRUE(log.Contains("Texture has non-power of two size"));
    ASSERT_TRUE(volume->InitTexture(16, 16, kTexFormatARGB32, 0, 8));
    EXPECT_EQ(volume->GetImageCount(), 8);
}

TEST_F(TextureKindsTest, TwoDimensionalPropertiesReportCubesAndVolumes)
{
    Cubemap* cube = Make<Cubemap>();
    Texture3D* volume = Make<Texture3D>();
    ShaderLang::PropertySheet sheet;
    FastPropertyName property;
    property.Init("_MainTex");
    // The property is declared as 2D, so assigning a cube map or a volume to it has to log the
    // mismatch, with the property's name in the message.
    sheet.GetOrCreateTexEnv(property).texEnv =
        std::make_unique<ShaderLang::TexEnv>(kTexDim2D, FastPropertyName(), FastPropertyName(), 0);
    for (Texture* texture : {static_cast<Texture*>(cube), static_cast<Texture*>(volume)})
    {
        LogCapture log;
        sheet.SetTexture(property, texture);
        EXPECT_TRUE(log.Contains("texture property '_MainTex': Dimensions must match"))
            << texture->GetDimension();
    }
}

TEST_F(TextureKindsTest, CubemapUploadsAllFacesAndClampsEveryTime)
{
    Cubemap* cube = Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatAlpha8, Texture2D::kMipMapFlag));
    // Each face is filled with its own number, 1 to 6. A face takes 16 + 4 + 1 = 21 bytes with its
    // mip levels, and that is the step from one face to the next in the raw data.
    for (int face = 0; face < 6; ++face)
        std::memset(cube->GetRawImageData() + face * cube->GetCompleteImageSize(), face + 1,
                    cube->GetCompleteImageSize());
    // Two rounds show that the clamp is applied by each Apply and not just by the first: the wrap
    // mode is put back to 0 every time and must come out as 1, both on the texture and in the
    // parameters sent to the device.
    for (int round = 0; round < 2; ++round)
    {
        cube->SetWrapMode(0);
        m_Device.ClearCalls();
        cube->Apply();
        ASSERT_EQ(m_Device.uploads.size(), 1u);
        const RecordingTextureDevice::Upload& upload = m_Device.uploads[0];
        EXPECT_EQ(upload.dimension, kTexDimCube);
        EXPECT_EQ(upload.width, 4);
        EXPECT_EQ(upload.mipCount, 3);
        // The device records only level 0 of a cube map, 16 bytes a face, so the step between
        // faces is 16 here and not the 21 of the raw data. The first byte of each face shows that
        // the faces arrived in order.
        ASSERT_EQ(upload.pixels.size(), 6u * 16);
        for (int face = 0; face < 6; ++face)
            EXPECT_EQ(upload.pixels[face * 16], face + 1);
        EXPECT_EQ(cube->GetWrapMode(), 1);
        ASSERT_FALSE(m_Device.params.empty());
        EXPECT_EQ(m_Device.params.back().wrapMode, 1);
        EXPECT_EQ(m_Device.params.back().dimension, kTexDimCube);
    }

    // With no cube map support on the device, Apply must skip the upload altogether. The flag is
    // set back before the check, so a failure there leaves the device as it was.
    m_Device.caps.hasCubeMaps = false;
    m_Device.ClearCalls();
    cube->Apply();
    m_Device.caps.hasCubeMaps = true;
    EXPECT_TRUE(m_Device.uploads.empty());
}

TEST_F(TextureKindsTest, KindsAreStoredAsTexture2DAndABrokenCubeIsNotUploaded)
{
    Cubemap* cube = Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatRGB24));
    std::memset(cube->GetRawImageData(), 7, 6 * cube->GetCompleteImageSize());
    TypeTree tree;
    GenerateTypeTree(*cube, tree, 0);
    // The stored type name is that of the base class, so a type tree made from a cube map cannot
    // be told from one made from a 2D texture by this name.
    EXPECT_EQ(tree.m_Type, "Texture2D");

    std::vector<UInt8> bytes;
    ASSERT_TRUE(WriteToMemoryBuffer(bytes, 0, [&](auto& write) { cube->Transfer(write); }));
    Cubemap* copy = Make<Cubemap>();
    ReadFromMemoryBuffer<StreamReadTransfer>(bytes, 0, [&](auto& read) { copy->Transfer(read); });
    EXPECT_EQ(copy->GetImageCount(), 6);
    // The last byte of the sixth face, at index 6 * 8 * 8 * 3 - 1 = 1151. Finding the 7 there
    // shows that all six faces were stored and not only the first.
    EXPECT_EQ(copy->GetRawImageData()[6 * 8 * 8 * 3 - 1], 7);

    // The same bytes read as a cube map of one face: the device would read
    // five faces past the buffer.
    Texture2D* flat = Make<Texture2D>();
    ASSERT_TRUE(flat->InitTexture(8, 8, kTexFormatRGB24));
    bytes.clear();
    ASSERT_TRUE(WriteToMemoryBuffer(bytes, 0, [&](auto& write) { flat->Transfer(write); }));
    Cubemap* broken = Make<Cubemap>();
    ReadFromMemoryBuffer<StreamReadTransfer>(bytes, 0, [&](auto& read) { broken->Transfer(read); });
    m_Device.ClearCalls();
    LogCapture log;
    // Reading accepts the single image without complaint; the shape is checked on load, before
    // anything reaches the device. The error must be logged and no upload made.
    broken->OnAfterLoad(1);
    EXPECT_TRUE(log.Contains("GetGLWidth() != GetGLHeight() || m_ImageCount != 6"));
    EXPECT_TRUE(m_Device.uploads.empty());
}

TEST_F(TextureKindsTest, MipMappedVolumeUploadsItsChainWithTheDepthHalving)
{
    // Deeper than wide: the chain goes on past the slices' stored 2D chain,
    // taking their smallest level.
    Texture3D* volume = Make<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(2, 2, kTexFormatAlpha8, Texture2D::kMipMapFlag, 16));
    const int sliceBytes = volume->GetCompleteImageSize();
    // Four bytes for the 2 x 2 level and one for the 1 x 1 level. A slice stores only its own 2D
    // chain, so nothing in the raw data is already reduced in depth.
    ASSERT_EQ(sliceBytes, 4 + 1);
    // The bytes tell level and slice apart: level 0 holds the slice number, 0 to 15, and the 1 x 1
    // level holds 100 plus it, up to 115. An upload that takes a wrong slice or level therefore
    // shows in the values.
    for (int slice = 0; slice < 16; ++slice)
    {
        std::uint8_t* data = volume->GetRawImageData() + slice * sliceBytes;
        std::memset(data, slice, 4);
        data[4] = std::uint8_t(100 + slice);
    }
    m_Device.ClearCalls();
    volume->Apply();
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    const RecordingTextureDevice::Upload& upload = m_Device.uploads[0];
    EXPECT_EQ(upload.dimension, kTexDim3D);
    // The largest side, the depth of 16, sets the count: 16, 8, 4, 2, 1 makes five levels,
    // although a slice stores only two.
    EXPECT_EQ(upload.mipCount, 5);
    // Level 0: 16 slices of 2 x 2; then 8, 4, 2 and 1 slices of 1 x 1, every
    // second, fourth, eighth and the first slice.
    std::vector<std::uint8_t> expected;
    for (int slice = 0; slice < 16; ++slice)
        expected.insert(expected.end(), 4, std::uint8_t(slice));
    // Slices are picked, not averaged. Step 2 gives 100, 102 and so on to 114, eight bytes; step
    // 16 gives just 100. With the 64 bytes of level 0 the whole chain is 64 + 8 + 4 + 2 + 1 = 79
    // bytes.
    for (int step : {2, 4, 8, 16})
        for (int slice = 0; slice < 16; slice += step)
            expected.push_back(std::uint8_t(100 + slice));
    EXPECT_EQ(upload.pixels, expected);
    EXPECT_TRUE(m_Device.params.back().hasMipMaps);

    // Without the mip map flag only level 0 is sent, 4 * 4 * 2 = 32 bytes, and the device is told
    // that there are no mip maps.
    Texture3D* flat = Make<Texture3D>();
    ASSERT_TRUE(flat->InitTexture(4, 4, kTexFormatAlpha8, 0, 2));
    m_Device.ClearCalls();
    flat->Apply();
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    EXPECT_EQ(m_Device.uploads[0].mipCount, 1);
    EXPECT_EQ(m_Device.uploads[0].pixels.size(), 32u);
    EXPECT_FALSE(m_Device.params.back().hasMipMaps);
}

TEST_F(TextureKindsTest, CodeMadeKindsGetRunTimeIDs)
{
    Cubemap* cube = CreateCubemapObject(4);
    Texture3D* volume = CreateTexture3DObject(4);
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(volume, nullptr);
    // These two were not made through Make, so they are handed to m_Objects here, after the null
    // checks.
    m_Objects.Adopt(cube);
    m_Objects.Adopt(volume);
    EXPECT_EQ(cube->GetClassID(), 89);
    EXPECT_EQ(volume->GetClassID(), 117);
    EXPECT_NE(cube->GetInstanceID(), 0);
    // Creating the objects sends nothing to the device; in the other tests it is Apply that
    // uploads.
    EXPECT_TRUE(m_Device.uploads.empty());
}
// Runs before the other suites (gtest orders death tests first), in a child
// process of its own, so that the built-in textures are made there with a
// device that lacks what it can lack.
TEST(BuiltinTexturesDeathTest, DeviceWithoutAlpha16CubesAndVolumes)
{
    // In the fast style the child runs the statement directly after the fork, without starting the
    // test program again.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The exit code carries the verdict, because a failed expectation inside the child would not
    // count in the parent. _Exit ends the child without running destructors or exit handlers. The
    // attenuation table must fall back to one byte a texel, so index 512 is texel 512, and the IDs
    // for cube maps and volumes must be 0 while the 2D default still exists.
    EXPECT_EXIT(
        {
            StartTextureModel();
            RecordingTextureDevice device;
            device.caps.hasAlpha16 = device.caps.hasCubeMaps = device.caps.has3DTextures = false;
            CreateBuiltinTextures();
            Texture2D* attenuation = GetBuiltinAttenuationTexture();
            const std::uint8_t* a = attenuation != nullptr ? attenuation->GetRawImageData() : nullptr;
            const bool ok = a != nullptr && attenuation->GetTextureFormat() == kTexFormatAlpha8 &&
                            a[0] == 255 && a[512] == 19 && a[1023] == 0 &&
                            GetDefaultTextureIDForDimension(kTexDimCube) == 0 &&
                            GetDefaultTextureIDForDimension(kTexDim3D) == 0 &&
                            GetBuiltinDefaultTextureID(kTexDimCube) == 0 &&
                            GetDefaultTextureIDForDimension(kTexDim2D) != 0;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The built-in textures, made once for the suite on a device that records
// their uploads, and destroyed with it, as shut-down does.
class BuiltinTexturesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The order matters: the device has to exist before CreateBuiltinTextures, or the uploads
        // that the tests look up later would not be recorded.
        StartTextureModel();
        s_Device = new RecordingTextureDevice;
        CreateBuiltinTextures();
    }
    static void TearDownTestSuite()
    {
        // The textures are collected first and destroyed in a second step, so the search is over
        // before objects start to go. Hide flags of 13 pick out the built-in ones.
        std::vector<Object*> textures;
        Object::FindLoadedObjectsOfClass(Texture::kClassID, &textures);
        for (Object* texture : textures)
            if (texture->GetHideFlags() == 13)
                DestroyObjectLocked(texture);
        // Last, so that the textures are destroyed while the device still exists.
        delete s_Device;
    }

    // Static because gtest makes a new fixture object for each test, while the textures and their
    // recorded uploads have to last for the whole suite.
    static RecordingTextureDevice* s_Device;
};

RecordingTextureDevice* BuiltinTexturesTest::s_Device = nullptr;

// The level-0 bytes the device got for a texture ID.
std::vector<std::uint8_t> UploadedPixels(const RecordingTextureDevice& device, int textureID)
{
    // The first upload with the ID wins. An ID that was never uploaded gives an empty vector,
    // which then fails the caller's comparison of size or bytes.
    for (const RecordingTextureDevice::Upload& upload : device.uploads)
        if (upload.textureID == textureID)
            return upload.pixels;
    return {};
}

std::vector<std::uint8_t> Repeated(std::vector<std::uint8_t> texel, int count)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i)
        bytes.insert(bytes.end(), texel.begin(), texel.end());
    return bytes;
}

TEST_F(BuiltinTexturesTest, TexelsHoldAndTexturesArePublishedByName)
{
    ShaderLang::PropertySheet* global = ShaderLang::GetGlobalProperties();
    ASSERT_NE(global, nullptr);
    // Looks a name up in the global properties and gives its texture ID, or 0 if nothing is
    // published under it. Callers must rule out 0 before comparing two names, since two missing
    // names would look equal.
    const auto published = [&](const char* name)
    {
        FastPropertyName property;
        property.Init(name);
        const ShaderLang::TexEnv* texEnv = global->GetTexEnv(property);
        return texEnv != nullptr ? texEnv->GetAssignedTextureID() : 0;
    };
    struct Case
    {
        std::vector<const char*> names;
        std::vector<std::uint8_t> texel;
    };
    // Names in one row must lead to the same texture ID, not merely to equal pixels. The texel is
    // repeated 16 times, so each of these textures has 64 bytes at level 0.
    const Case cases[] = {{{"bump"}, {0, 127, 0, 127}},
                          {{"white"}, {255, 255, 255, 255}},
                          {{"black", "lightmap", "mivra_Lightmap", "mivra_LightmapInd"}, {0, 0, 0, 0}},
                          {{"red"}, {255, 0, 0, 0}},
                          {{"gray", "grey"}, {127, 127, 127, 127}}};
    for (const Case& c : cases)
    {
        const int id = published(c.names[0]);
        ASSERT_NE(id, 0) << c.names[0];
        for (const char* name : c.names)
            EXPECT_EQ(published(name), id) << name;
        EXPECT_EQ(UploadedPixels(*s_Device, id), Repeated(c.texel, 16)) << c.names[0];
    }
    EXPECT_EQ(GetBlackTextureID(), published("black"));
    ASSERT_NE(GetWhiteTexture(), nullptr);
    EXPECT_EQ(GetWhiteTexture()->GetTextureID(), published("white"));
    EXPECT_EQ(GetWhiteTexture()->GetHideFlags(), 13);
    EXPECT_EQ(GetWhiteTexture()->GetAnisoLevel(), 0);

    const std::vector<std::uint8_t> ramp = UploadedPixels(*s_Device, published("greyscaleRamp"));
    // 256 texels by 2 rows at 4 bytes each, 2048 bytes. Texel 200 is then read once in each row,
    // at its first byte in row 0 and its fourth in row 1, and holds its own column number both
    // times.
    ASSERT_EQ(ramp.size(), 256u * 2 * 4);
    EXPECT_EQ(published("grayscaleRamp"), published("greyscaleRamp"));
    EXPECT_EQ(ramp[200 * 4], 200);
    EXPECT_EQ(ramp[(256 + 200) * 4 + 3], 200);

    // Properties whose default names "white" and "bump" find them.
    ShaderLang::PropertySheet sheet;
    for (const char* defaultName : {"white", "bump"})
    {
        FastPropertyName property, fallback;
        property.Init("_Unassigned");
        fallback.Init(defaultName);
        // The entry has a default name but no texture, so the lookup has to go on to the global
        // texture of that name. The second round replaces the entry made by the first.
        sheet.GetOrCreateTexEnv(property).texEnv =
            std::make_unique<ShaderLang::TexEnv>(kTexDim2D, fallback, FastPropertyName(), 0);
        EXPECT_EQ(sheet.GetTexEnvWithGlobalFallback(property, kTexDim2D)->GetAssignedTextureID(),
                  published(defaultName));
    }
}

TEST_F(BuiltinTexturesTest, LightLookupAndDefaultTexturesHoldTheirValues)
{
    Texture2D* falloff = GetBuiltinRadialFalloffTexture();
    ASSERT_NE(falloff, nullptr);
    EXPECT_EQ(falloff->GetTextureFormat(), kTexFormatAlpha8);
    EXPECT_EQ(falloff->GetWrapMode(), 1);
    const std::uint8_t* f = falloff->GetRawImageData();
    // The table is 64 x 64 with its centre at (32, 32). Along the middle row it goes from 255 at
    // the centre to 0 at the edge; half way, at 16, it is still 191, about three quarters, so the
    // fall is not linear.
    EXPECT_EQ(f[32 * 64 + 32], 255);
    EXPECT_EQ(f[32 * 64 + 0], 0);
    EXPECT_EQ(f[32 * 64 + 16], 191);

    Texture2D* attenuation = GetBuiltinAttenuationTexture();
    ASSERT_NE(attenuation, nullptr);
    ASSERT_EQ(attenuation->GetTextureFormat(), kTexFormatAlpha16);
    EXPECT_EQ(attenuation->GetWrapMode(), 1);
    std::uint16_t first = 0, last = 0;
    // Copied with memcpy because the data is a byte buffer; the offset of the last entry is
    // therefore 1023 * 2 bytes. Its value, 7 of 65535, is too small for 8 bits, which is why the
    // one-byte table in the death test ends in 0.
    std::memcpy(&first, attenuation->GetRawImageData(), 2);
    std::memcpy(&last, attenuation->GetRawImageData() + 1023 * 2, 2);
    EXPECT_EQ(first, 65535);
    EXPECT_EQ(last, 7);

    const int default2D = GetDefaultTextureIDForDimension(kTexDim2D);
    EXPECT_EQ(UploadedPixels(*s_Device, default2D).size(), 16u * 16 * 4);
    EXPECT_EQ(GetDefaultTextureIDForDimension(kTexDimAny), default2D);
    EXPECT_EQ(GetBuiltinDefaultTextureID(kTexDim2D), default2D);
    // Both defaults have a single grey texel per image: 4 bytes for the volume and 6 * 4 = 24 for
    // the cube map.
    for (const int dimension : {kTexDim3D, kTexDimCube})
    {
        const int id = GetDefaultTextureIDForDimension(dimension);
        ASSERT_NE(id, 0) << dimension;
        EXPECT_EQ(UploadedPixels(*s_Device, id),
                  Repeated({128, 128, 128, 128}, dimension == kTexDimCube ? 6 : 1));
    }
    // Dimensions with no default texture answer 0, and so do the numbers -1 and 6. The casts give
    // the list one element type, int, which the loop needs.
    for (const int dimension : {int(kTexDimNone), int(kTexDim1D), -1, 6})
        EXPECT_EQ(GetDefaultTextureIDForDimension(dimension), 0) << dimension;
}

TEST_F(TextureKindsTest, BuiltinCubemapTexelsGetTheirCornerDirections)
{
    // Directions in bytes: each component + 1, times 100.
    Cubemap* cube = CreateBuiltinCubemap(2, kTexFormatRGB24,
                                         [](std::uint8_t* texel, const Vector3f& d)
                                         {
                                             texel[0] = std::uint8_t((d.x + 1) * 100);
                                             texel[1] = std::uint8_t((d.y + 1) * 100);
                                             texel[2] = std::uint8_t((d.z + 1) * 100);
                                         });
    ASSERT_NE(cube, nullptr);
    m_Objects.Adopt(cube);
    EXPECT_EQ(cube->GetHideFlags(), 13);
    EXPECT_EQ(cube->GetWrapMode(), 1);
    // Texel (1, 0) of each face: s = 0, t = -1.
    const std::uint8_t expected[6][3] = {{200, 200, 100}, {0, 200, 100},   {100, 200, 0},
                                         {100, 0, 200},   {100, 200, 200}, {100, 200, 0}};
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(0, std::memcmp(cube->GetRawImageData() + face * cube->GetCompleteImageSize() + 3,
                                 expected[face], 3))
            << face;
}

// Last of its suite: it destroys a built-in texture.
TEST_F(BuiltinTexturesTest, AccessorsAnswerNullOnceTheTextureIsGone)
{
    // A second call makes nothing.
    s_Device->ClearCalls();
    CreateBuiltinTextures();
    EXPECT_TRUE(s_Device->uploads.empty());

    ASSERT_NE(GetBuiltinRadialFalloffTexture(), nullptr);
    DestroyObjectLocked(GetBuiltinRadialFalloffTexture());
    // The accessor must notice that its texture was destroyed and answer null, not a stale
    // pointer.
    EXPECT_EQ(GetBuiltinRadialFalloffTexture(), nullptr);
}

class TextureAtlasTest : public TextureKindsTest
{
protected:
    Texture2D* Texture(int width, int height, int format, int flags = 0, std::uint8_t fill = 0)
    {
        Texture2D* texture = Make<Texture2D>();
        // EXPECT and not ASSERT, since ASSERT returns from the function without a value and so
        // does not compile in one that returns a pointer.
        EXPECT_TRUE(texture->InitTexture(width, height, format, flags));
        std::memset(texture->GetRawImageData(), fill, std::size_t(texture->GetCompleteImageSize()));
        return texture;
    }

    // An ARGB32 texture of one colour (alpha, red, green, blue).
    Texture2D* Solid(int width, int height, std::array<std::uint8_t, 4> argb)
    {
        Texture2D* texture = Texture(width, height, kTexFormatARGB32);
        for (int i = 0; i < width * height; ++i)
            std::memcpy(texture->GetRawImageData() + i * 4, argb.data(), 4);
        return texture;
    }

    // Right only for an atlas of 4 bytes a pixel without padding between rows; check the format
    // before relying on it. In an atlas 128 wide, pixel (70, 10) starts at byte (10 * 128 + 70) *
    // 4 = 5400.
    static std::array<std::uint8_t, 4> PixelAt(const Texture2D& atlas, int x, int y)
    {
        std::array<std::uint8_t, 4> argb;
        std::memcpy(argb.data(), atlas.GetRawImageData() + (y * atlas.GetDataWidth() + x) * 4, 4);
        return argb;
    }
};

void ExpectRect(const Rectf& rect, float x, float y, float width, float height)
{
    EXPECT_FLOAT_EQ(rect.x, x);
    EXPECT_FLOAT_EQ(rect.y, y);
    EXPECT_FLOAT_EQ(rect.width, width);
    EXPECT_FLOAT_EQ(rect.height, height);
}

TEST_F(TextureAtlasTest, FourEqualTexturesTakeTheQuarters)
{
    const std::array<std::uint8_t, 4> colors[4] = {
        {255, 200, 0, 0}, {255, 0, 200, 0}, {255, 0, 0, 200}, {128, 50, 60, 70}};
    Texture2D* inputs[4];
    for (int i = 0; i < 4; ++i)
        inputs[i] = Solid(64, 64, colors[i]);
    Texture2D* atlas = Texture(4, 4, kTexFormatRGB24);
    Rectf rects[4];
    m_Device.ClearCalls();
    // The atlas starts as a 4 x 4 RGB24 texture, so its new size and format both come from the
    // packing. Four squares of 64 fill 128 x 128 exactly, and the rectangles are given as
    // fractions of that size.
    ASSERT_TRUE(PackTextureAtlas(*atlas, 1024, 4, inputs, rects, 0, true));
    EXPECT_EQ(atlas->GetDataWidth(), 128);
    EXPECT_EQ(atlas->GetDataHeight(), 128);
    EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatARGB32);
    ExpectRect(rects[0], 0.0f, 0.0f, 0.5f, 0.5f);
    ExpectRect(rects[1], 0.5f, 0.0f, 0.5f, 0.5f);
    ExpectRect(rects[2], 0.0f, 0.5f, 0.5f, 0.5f);
    ExpectRect(rects[3], 0.5f, 0.5f, 0.5f, 0.5f);
    const int corners[4][2] = {{10, 10}, {70, 10}, {10, 70}, {127, 127}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(PixelAt(*atlas, corners[i][0], corners[i][1]), colors[i]) << i;
    // The last argument, true, asks for the upload, and it has to happen once for the whole atlas,
    // not once per input.
    EXPECT_EQ(m_Device.uploads.size(), 1u);
}

TEST_F(TextureAtlasTest, RepeatsShareARectangleAndNullsGetNone)
{
    Texture2D* texture = Solid(64, 64, {255, 1, 2, 3});
    Texture2D* inputs[3] = {texture, nullptr, texture};
    // Filled with 9s so that an entry the packer fails to write is noticed, the null input's
    // all-zero rectangle included.
    Rectf rects[3] = {Rectf(9, 9, 9, 9), Rectf(9, 9, 9, 9), Rectf(9, 9, 9, 9)};
    Texture2D* atlas = Texture(4, 4, kTexFormatRGB24);
    ASSERT_TRUE(PackTextureAtlas(*atlas, 1024, 3, inputs, rects, 0, false));
    // Still 64 wide: the texture given twice is packed once, and both entries get its full
    // rectangle.
    EXPECT_EQ(atlas->GetDataWidth(), 64);
    ExpectRect(rects[0], 0.0f, 0.0f, 1.0f, 1.0f);
    ExpectRect(rects[1], 0.0f, 0.0f, 0.0f, 0.0f);
    ExpectRect(rects[2], 0.0f, 0.0f, 1.0f, 1.0f);

    // Nothing but nulls: the atlas stays as it was and is uploaded.
    Texture2D* nulls[2] = {nullptr, nullptr};
    Texture2D* kept = Texture(8, 4, kTexFormatRGB24, 0, 5);
    m_Device.ClearCalls();
    ASSERT_TRUE(PackTextureAtlas(*kept, 1024, 2, nulls, rects, 0, true));
    ExpectRect(rects[0], 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(kept->GetDataWidth(), 8);
    EXPECT_EQ(kept->GetTextureFormat(), kTexFormatRGB24);
    EXPECT_EQ(kept->GetRawImageData()[0], 5);
    EXPECT_EQ(m_Device.uploads.size(), 1u);
}

TEST_F(TextureAtlasTest, DXT1AndDXT5GiveADXT5AtlasWithOpaqueAlphaForDXT1)
{
    // The two fill bytes mark where a block came from. Each texture is 2 x 2 blocks, 8 bytes a
    // block in DXT1 and 16 in DXT5, so the DXT1 blocks have to be widened to fit the atlas.
    Texture2D* dxt1 = Texture(8, 8, kTexFormatDXT1, 0, 0x11);
    Texture2D* dxt5 = Texture(8, 8, kTexFormatDXT5, 0, 0x55);
    Texture2D* inputs[2] = {dxt1, dxt5};
    Rectf rects[2];
    Texture2D* atlas = Texture(4, 4, kTexFormatRGB24);
    ASSERT_TRUE(PackTextureAtlas(*atlas, 1024, 2, inputs, rects, 0, false));
    ASSERT_EQ(atlas->GetTextureFormat(), kTexFormatDXT5);
    ASSERT_EQ(atlas->GetDataWidth(), 16);
    ASSERT_EQ(atlas->GetDataHeight(), 8);
    ExpectRect(rects[0], 0.0f, 0.0f, 0.5f, 1.0f);
    ExpectRect(rects[1], 0.5f, 0.0f, 0.5f, 1.0f);
    // Four blocks a row: two from DXT1 (alpha 0xff, then its colour bytes), two from DXT5.
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column)
        {
            // The blocks are copied, not decoded and compressed again, so the source bytes stay
            // exact. Eight bytes of 0xff read as opaque in DXT5: both end values are 255, and
            // index 7 stands for 255 when the first end is not above the second.
            const std::uint8_t* block = atlas->GetRawImageData() + (row * 4 + column) * 16;
            const bool fromDXT1 = column < 2;
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ(block[i], fromDXT1 ? (i < 8 ? 0xff : 0x11) : 0x55)
                    << row << " " << column << " " << i;
        }
}

TEST_F(TextureAtlasTest, ScaledOrMixedInputsGiveAnUncompressedAtlas)
{
    struct Case
    {
        const char* name;
        std::vector<Texture2D*> inputs;
        int maximum;
    };
    // Each row has one reason why blocks cannot simply be copied: the image must be scaled, the
    // inputs differ in having mip maps, or one of them is not DXT.
    const Case cases[] = {
        {"wider than the maximum", {Texture(2048, 4, kTexFormatDXT1)}, 512},
        {"mip maps and none",
         {Texture(8, 8, kTexFormatDXT1, Texture2D::kMipMapFlag), Texture(8, 8, kTexFormatDXT1)},
         1024},
        {"not DXT", {Texture(8, 8, kTexFormatDXT1), Texture(8, 8, kTexFormatRGB24)}, 1024}};
    for (const Case& c : cases)
    {
        // Starts out as DXT1, so the ARGB32 found afterwards must have been set by the packing.
        Texture2D* atlas = Texture(4, 4, kTexFormatDXT1);
        std::vector<Rectf> rects(c.inputs.size());
        ASSERT_TRUE(PackTextureAtlas(*atlas, c.maximum, int(c.inputs.size()), c.inputs.data(), rects.data(),
                                     0, false))
            << c.name;
        EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatARGB32) << c.name;
        EXPECT_LE(atlas->GetDataWidth(), c.maximum) << c.name;
    }
}

TEST_F(TextureAtlasTest, ImagesShrinkToFitTheMaximumAndPackingFailsAfterAHundredPasses)
{
    // Three 600s do not fit in 1000 x 1000: one pass makes them 450.
    Texture2D* large[3] = {Solid(600, 600, {255, 9, 9, 9}), Solid(600, 600, {255, 8, 8, 8}),
                           Solid(600, 600, {255, 7, 7, 7})};
    Rectf rects[3];
    Texture2D* atlas = Texture(4, 4, kTexFormatARGB32);
    // A pass scales by three quarters: 600 becomes 450, and two of those side by side need 900,
    // which fits in 1000.
    ASSERT_TRUE(PackTextureAtlas(*atlas, 1000, 3, large, rects, 0, false));
    EXPECT_EQ(atlas->GetDataWidth(), 1000);
    EXPECT_EQ(atlas->GetDataHeight(), 1000);
    EXPECT_FLOAT_EQ(rects[0].width, 450.0f / 1000.0f);

    // Two 8s at a maximum of 8 shrink twice, to 6 and then 4.
    Texture2D* pair[2] = {Solid(8, 8, {255, 1, 1, 1}), Solid(8, 8, {255, 2, 2, 2})};
    // At 6 the pair still needs 12 in a row of 8; at 4 it needs exactly 8, so each gets half the
    // width. The atlas of the previous packing is used again and shrinks from 1000 to 8.
    ASSERT_TRUE(PackTextureAtlas(*atlas, 8, 2, pair, rects, 0, false));
    EXPECT_EQ(atlas->GetDataWidth(), 8);
    EXPECT_FLOAT_EQ(rects[0].width, 0.5f);
    EXPECT_FLOAT_EQ(rects[1].width, 0.5f);

    // Five 4s never fit in 8 x 8, and sizes of 4 do not shrink.
    Texture2D* five[5];
    for (Texture2D*& t : five)
        t = Solid(4, 4, {255, 3, 3, 3});
    Rectf untouched[5];
    for (Rectf& r : untouched)
        r = Rectf(7, 7, 7, 7);
    Texture2D* small = Texture(2, 2, kTexFormatRGB24);
    // Only four squares of 4 fit in 8 x 8. When packing fails, neither the atlas nor the
    // rectangles may be touched: the width stays 2 and the 7s remain.
    EXPECT_FALSE(PackTextureAtlas(*small, 8, 5, five, untouched, 0, false));
    EXPECT_EQ(small->GetDataWidth(), 2);
    ExpectRect(untouched[0], 7, 7, 7, 7);
}

TEST_F(TextureAtlasTest, AlignedInsertsStartOnMultiplesOfFour)
{
    AtlasPackNode root(Rectf(0, 0, 16, 16));
    // A 3 x 3 image takes a 4 x 4 cell when aligned, so four fill a row of 16 and the fifth starts
    // the next row at y = 4. Unaligned, the second would not have to start on a multiple of four.
    const float expected[5][2] = {{0, 0}, {4, 0}, {8, 0}, {12, 0}, {0, 4}};
    for (const auto& position : expected)
    {
        AtlasPackNode* node = root.Insert(3, 3, 0, true);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetRect().x, position[0]);
        EXPECT_EQ(node->GetRect().y, position[1]);
    }
    // Padding takes room beside the image but is not part of its leaf's start.
    AtlasPackNode padded(Rectf(0, 0, 16, 16));
    ASSERT_NE(padded.Insert(6, 6, 2, false), nullptr);
    AtlasPackNode* second = padded.Insert(6, 6, 2, false);
    ASSERT_NE(second, nullptr);
    // The first image takes 6 + 2 = 8 across, so the second begins at 8.
    EXPECT_EQ(second->GetRect().x, 8);
    // Wider than the whole node, so the answer is null whatever room is left.
    EXPECT_EQ(padded.Insert(17, 1, 0, false), nullptr);
}
} // namespace
