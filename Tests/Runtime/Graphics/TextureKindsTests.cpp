#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/Persistent/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
class TextureKindsTest : public ::testing::Test
{
protected:
    void SetUp() override { StartTextureModel(); }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectLocked(object);
    }

    template <class T> T* Make()
    {
        T* object = NewObject<T>();
        m_Objects.push_back(object);
        return object;
    }

    RecordingTextureDevice m_Device;
    std::vector<Object*> m_Objects;
};

TEST_F(TextureKindsTest, CubemapFacesAreSquarePowersOfTwoAndAlwaysSix)
{
    Cubemap* cube = Make<Cubemap>();
    EXPECT_EQ(cube->GetDimension(), kTexDimCube);
    ASSERT_TRUE(cube->InitTexture(64, 64, kTexFormatRGB24, 0, 1));
    EXPECT_EQ(cube->GetImageCount(), 6);
    EXPECT_EQ(cube->GetCompleteImageSize(), 64 * 64 * 3);
    struct Case
    {
        int width, height;
        const char* error;
    };
    for (const Case c :
         {Case{64, 32, "Cubemap faces must be square"}, Case{48, 48, "Texture has non-power of two size"},
          Case{48, 32, "Texture has non-power of two size"}})
    {
        LogCapture log;
        EXPECT_FALSE(cube->InitTexture(c.width, c.height, kTexFormatRGB24));
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_TRUE(log.Contains(c.error)) << c.width << "x" << c.height;
        EXPECT_EQ(cube->GetDataWidth(), 64);
        EXPECT_EQ(cube->GetImageCount(), 6);
    }
}

TEST_F(TextureKindsTest, VolumesNeedPowerOfTwoSizesAndDepth)
{
    Texture3D* volume = Make<Texture3D>();
    EXPECT_EQ(volume->GetDimension(), kTexDim3D);
    LogCapture log;
    EXPECT_FALSE(volume->InitTexture(16, 16, kTexFormatARGB32, 0, 12));
    EXPECT_TRUE(log.Contains("Texture has non-power of two size"));
    ASSERT_TRUE(volume->InitTexture(16, 16, kTexFormatARGB32, 0, 8));
    EXPECT_EQ(volume->GetImageCount(), 8);
}

TEST_F(TextureKindsTest, CubemapUploadsAllFacesAndClampsEveryTime)
{
    Cubemap* cube = Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatAlpha8, Texture2D::kMipMapFlag));
    for (int face = 0; face < 6; ++face)
        std::memset(cube->GetRawImageData() + face * cube->GetCompleteImageSize(), face + 1,
                    cube->GetCompleteImageSize());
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
        ASSERT_EQ(upload.pixels.size(), 6u * 16);
        for (int face = 0; face < 6; ++face)
            EXPECT_EQ(upload.pixels[face * 16], face + 1);
        EXPECT_EQ(cube->GetWrapMode(), 1);
        ASSERT_FALSE(m_Device.params.empty());
        EXPECT_EQ(m_Device.params.back().wrapMode, 1);
        EXPECT_EQ(m_Device.params.back().dimension, kTexDimCube);
    }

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
    EXPECT_EQ(tree.m_Type, "Texture2D");

    std::vector<UInt8> bytes;
    ASSERT_TRUE(WriteToMemoryBuffer(bytes, 0, [&](auto& write) { cube->Transfer(write); }));
    Cubemap* copy = Make<Cubemap>();
    ReadFromMemoryBuffer<StreamReadTransfer>(bytes, 0, [&](auto& read) { copy->Transfer(read); });
    EXPECT_EQ(copy->GetImageCount(), 6);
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
    broken->OnAfterLoad(1);
    EXPECT_TRUE(log.Contains("GetGLWidth() != GetGLHeight() || m_ImageCount != 6"));
    EXPECT_TRUE(m_Device.uploads.empty());
}

TEST_F(TextureKindsTest, MipMappedVolumeUploadsLevelZeroOfEachSlice)
{
    // Deeper than wide: a chain counted with the depth would need levels
    // the slices do not store.
    Texture3D* volume = Make<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(2, 2, kTexFormatAlpha8, Texture2D::kMipMapFlag, 16));
    const int sliceBytes = volume->GetCompleteImageSize();
    ASSERT_EQ(sliceBytes, 4 + 1);
    for (int slice = 0; slice < 16; ++slice)
        std::memset(volume->GetRawImageData() + slice * sliceBytes, slice, sliceBytes);
    m_Device.ClearCalls();
    volume->Apply();
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    const RecordingTextureDevice::Upload& upload = m_Device.uploads[0];
    EXPECT_EQ(upload.dimension, kTexDim3D);
    EXPECT_EQ(upload.mipCount, 1);
    ASSERT_EQ(upload.pixels.size(), 16u * 4);
    for (int slice = 0; slice < 16; ++slice)
        EXPECT_EQ(upload.pixels[slice * 4 + 3], slice);
    EXPECT_FALSE(m_Device.params.back().hasMipMaps);
}

TEST_F(TextureKindsTest, CodeMadeKindsGetRunTimeIDs)
{
    Cubemap* cube = CreateCubemapObject(4);
    Texture3D* volume = CreateTexture3DObject(4);
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(volume, nullptr);
    m_Objects.push_back(cube);
    m_Objects.push_back(volume);
    EXPECT_EQ(cube->GetClassID(), 89);
    EXPECT_EQ(volume->GetClassID(), 117);
    EXPECT_NE(cube->GetInstanceID(), 0);
    EXPECT_TRUE(m_Device.uploads.empty());
}
} // namespace
