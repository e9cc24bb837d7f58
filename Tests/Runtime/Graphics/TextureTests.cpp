#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
TEST(TextureFormatTest, QueriesFollowTheFormatTable)
{
    struct Row
    {
        int format;
        const char* name;
        const char* family;
        int bytes;
        bool alpha;
        bool valid;
        int alphaFormat;
        int minimumSize;
    };
    const Row rows[] = {
        {0, "Unsupported", "Uncompressed", 0, false, false, 0, 1},
        {kTexFormatAlpha8, "Alpha 8", "Uncompressed", 1, true, true, kTexFormatAlpha8, 1},
        {kTexFormatRGBA16, "RGBA 16 bit", "Uncompressed", 2, true, true, kTexFormatRGBA16, 1},
        {kTexFormatRGB24, "RGB 24 bit", "Uncompressed", 3, false, true, kTexFormatARGB32, 1},
        {kTexFormatRGBA32, "RGBA 32 bit", "Uncompressed", 4, true, true, kTexFormatRGBA32, 1},
        {kTexFormatARGB32, "ARGB 32 bit", "Uncompressed", 4, true, true, kTexFormatARGB32, 1},
        {kTexFormatARGBFloat, "ARGB float", "Uncompressed", 16, true, true, kTexFormatARGBFloat, 1},
        {kTexFormatRGB16, "RGB 16 bit", "Uncompressed", 2, false, true, kTexFormatRGBA16, 1},
        {kTexFormatBGR24, "BGR 24 bit", "Uncompressed", 3, false, true, kTexFormatARGB32, 1},
        {kTexFormatAlpha16, "Alpha 16 bit", "Uncompressed", 2, true, true, kTexFormatAlpha16, 1},
        {kTexFormatDXT1, "RGB Compressed DXT1", "DXT1", 0, false, true, kTexFormatDXT5, 4},
        {kTexFormatDXT3, "RGBA Compressed DXT3", "DXT3", 0, true, true, kTexFormatDXT3, 4},
        {kTexFormatDXT5, "RGBA Compressed DXT5", "DXT5", 0, true, true, kTexFormatDXT5, 4},
        {kTexFormatWiiI4, "Wii I4", "Uncompressed", 0, true, false, kTexFormatWiiI4, 1},
        {kTexFormatWiiI8, "Wii I8", "Uncompressed", 0, false, false, kTexFormatWiiI8, 1},
        {kTexFormatWiiRGBA15_3, "Wii RGBA 15/3 bit", "Uncompressed", 0, true, false, kTexFormatWiiRGBA15_3,
         1},
        {kTexFormatWiiRGBA32, "Wii RGBA 32bit", "Uncompressed", 0, true, false, kTexFormatWiiRGBA32, 1},
        {kTexFormatWiiCompressed, "Wii Compressed", "WiiCMPR", 0, false, false, kTexFormatWiiCompressed, 1},
        {21, "Unsupported", "Uncompressed", 0, false, false, 21, 1},
        {29, "Unsupported", "Uncompressed", 0, false, false, 29, 1},
        {kTexFormatPVRTC_RGB2, "RGB Compressed PVRTC 2 bits", "PVRTC", 0, false, true, kTexFormatPVRTC_RGBA2,
         16},
        {kTexFormatPVRTC_RGBA2, "RGBA Compressed PVRTC 2 bits", "PVRTC", 0, true, true, kTexFormatPVRTC_RGBA2,
         16},
        {kTexFormatPVRTC_RGB4, "RGB Compressed PVRTC 4 bits", "PVRTC", 0, false, true, kTexFormatPVRTC_RGBA4,
         8},
        {kTexFormatPVRTC_RGBA4, "RGBA Compressed PVRTC 4 bits", "PVRTC", 0, true, true, kTexFormatPVRTC_RGBA4,
         8},
        {kTexFormatETC_RGB4, "RGB Compressed ETC 4 bits", "ETC1", 0, false, true, kTexFormatRGBA16, 4},
        {35, "Unsupported", "Uncompressed", 0, false, false, 35, 1},
        {-1, "Unsupported", "Uncompressed", 0, false, false, -1, 1},
        {99, "Unsupported", "Uncompressed", 0, false, false, 99, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.format);
        EXPECT_STREQ(GetTextureFormatName(row.format), row.name);
        EXPECT_STREQ(GetCompressionTypeName(row.format), row.family);
        EXPECT_EQ(GetBytesFromTextureFormat(row.format), row.bytes);
        EXPECT_EQ(GetRowBytesFromWidthAndFormat(5, row.format), 5 * row.bytes);
        EXPECT_EQ(HasAlphaTextureFormat(row.format), row.alpha);
        EXPECT_EQ(IsValidTextureFormat(row.format), row.valid);
        EXPECT_EQ(IsAlphaOnlyTextureFormat(row.format), row.format == kTexFormatAlpha8);
        EXPECT_EQ(GetAlphaTextureFormat(row.format), row.alphaFormat);
        EXPECT_EQ(GetMinimumTextureSize(row.format), row.minimumSize);
    }
}

TEST(TextureFormatTest, ImageSizes)
{
    struct Row
    {
        int width, height, format, slices, bytes;
    };
    const Row rows[] = {
        {1, 1, kTexFormatDXT1, 1, 8},
        {5, 5, kTexFormatDXT1, 1, 32},
        {4, 4, kTexFormatDXT1, 3, 24},
        {1, 1, kTexFormatDXT3, 1, 16},
        {8, 4, kTexFormatDXT5, 1, 32},
        {2, 2, kTexFormatPVRTC_RGB2, 1, 32},
        {32, 8, kTexFormatPVRTC_RGBA2, 1, 64},
        {2, 2, kTexFormatPVRTC_RGB4, 1, 32},
        {16, 16, kTexFormatPVRTC_RGBA4, 1, 128},
        {2, 2, kTexFormatETC_RGB4, 1, 8},
        {8, 4, kTexFormatETC_RGB4, 1, 16},
        {5, 3, kTexFormatRGB24, 1, 45},
        {3, 2, kTexFormatARGBFloat, 1, 96},
        {7, 1, kTexFormatAlpha8, 1, 7},
        {4, 4, kTexFormatWiiI8, 1, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << " format " << row.format);
        EXPECT_EQ(CalculateImageSize(row.width, row.height, row.format, row.slices), row.bytes);
    }
}

TEST(TextureFormatTest, MipChains)
{
    EXPECT_EQ(CalculateMipMapCount(1, 1, 1), 1);
    EXPECT_EQ(CalculateMipMapCount(256, 64, 1), 9);
    EXPECT_EQ(CalculateMipMapCount(3, 5, 1), 3);
    EXPECT_EQ(CalculateMipMapCount(4, 4, 32), 6);
    EXPECT_EQ(CalculateMipMapCount(512, 512, 1), 10);

    // Ten levels of one block row each down to a 1 x 1 level that still takes a block.
    const int dxt5 = CalculateImageMipMapSize(512, 512, kTexFormatDXT5);
    int expected = 0;
    for (int size = 512; size >= 1; size /= 2)
        expected += std::max(size / 4, 1) * std::max(size / 4, 1) * 16;
    EXPECT_EQ(dxt5, expected);
    EXPECT_EQ(CalculateMipMapSizeForLevels(512, 512, kTexFormatDXT5, 10) -
                  CalculateMipMapSizeForLevels(512, 512, kTexFormatDXT5, 9),
              16);

    // A non-square chain keeps the short side at 1: 4x1, 2x1, 1x1.
    EXPECT_EQ(CalculateImageMipMapSize(4, 1, kTexFormatRGBA32), (4 + 2 + 1) * 4);
    EXPECT_EQ(CalculateMipMapSizeForLevels(8, 8, kTexFormatRGB24, 2), (64 + 16) * 3);
    EXPECT_EQ(CalculateMipMapSizeForLevels(8, 8, kTexFormatRGB24, 0), 0);
    // Levels past the 32nd stay 1 x 1 rather than shifting out of range.
    EXPECT_EQ(CalculateMipMapSizeForLevels(2, 2, kTexFormatAlpha8, 40), 4 + 39);
}

TEST(TextureSettingsTest, StoredAsFourPlainFields)
{
    TextureSettings settings;
    settings.m_FilterMode = 2;
    settings.m_Aniso = 8;
    settings.m_MipBias = -0.5f;
    settings.m_WrapMode = 1;

    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0, &settings, sizeof(settings));
    transfer.BeginTransfer("m_TextureSettings", TextureSettings::GetTypeString(), &settings,
                           kNoTransferFlags);
    settings.Transfer(transfer);
    transfer.EndTransfer();
    EXPECT_EQ(tree.m_Type, "GLTextureSettings");
    EXPECT_EQ(tree.m_ByteSize, 16);
    const char* const names[] = {"m_FilterMode", "m_Aniso", "m_MipBias", "m_WrapMode"};
    const char* const types[] = {"int", "int", "float", "int"};
    ASSERT_EQ(tree.m_Children.size(), 4u);
    int index = 0;
    for (const TypeTree& child : tree.m_Children)
    {
        EXPECT_EQ(child.m_Name, names[index]);
        EXPECT_EQ(child.m_Type, types[index]);
        EXPECT_EQ(child.m_ByteSize, 4);
        ++index;
    }

    std::vector<UInt8> bytes;
    ASSERT_TRUE(WriteToMemoryBuffer(bytes, 0, [&](auto& write) { settings.Transfer(write); }));
    EXPECT_EQ(bytes.size(), 16u);
    TextureSettings read;
    ASSERT_TRUE(
        ReadFromMemoryBuffer<StreamReadTransfer>(bytes, 0, [&](auto& reader) { read.Transfer(reader); }));
    EXPECT_EQ(read.m_FilterMode, 2);
    EXPECT_EQ(read.m_Aniso, 8);
    EXPECT_EQ(read.m_MipBias, -0.5f);
    EXPECT_EQ(read.m_WrapMode, 1);
}

class RecordingUser : public TextureUser
{
public:
    void OnTextureUVScaleChanged(const Vector2f& uvScale) override { scales.push_back(uvScale); }
    void OnTextureMipBiasChanged(float mipBias) override { biases.push_back(mipBias); }

    TextureUserNode node{this};
    std::vector<Vector2f> scales;
    std::vector<float> biases;
};

class TextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartTextureModel();
        TakeReloadedTextures();
    }
    void TearDown() override
    {
        for (TestTexture* texture : m_Textures)
            DestroyObjectLocked(texture);
        Texture::SetAnisotropicFiltering(1);
        Texture::SetMasterTextureLimit(0);
    }

    TestTexture* Make()
    {
        TestTexture* texture = NewTestTexture();
        device.existing.insert(texture->GetTextureID());
        m_Textures.push_back(texture);
        return texture;
    }

    RecordingTextureDevice device;
    std::vector<TestTexture*> m_Textures;
};

TEST_F(TextureTest, EffectiveAnisotropyUnderTheGlobalModes)
{
    struct Row
    {
        int mode, aniso, filter, expected;
    };
    const Row rows[] = {
        {1, 8, 0, 1}, {1, 8, 1, 8}, {1, 0, 2, 1}, {2, 8, 1, 9},   {2, 12, 2, 12},
        {2, 0, 1, 1}, {2, 8, 0, 1}, {0, 8, 1, 1}, {1, 20, 1, 16}, {2, 20, 1, 16},
    };
    TestTexture* texture = Make();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message()
                     << "mode " << row.mode << " aniso " << row.aniso << " filter " << row.filter);
        Texture::SetAnisotropicFiltering(row.mode);
        texture->SetAnisoLevel(row.aniso);
        texture->SetFilterMode(row.filter);
        device.params.clear();
        texture->ApplySettings();
        ASSERT_EQ(device.params.size(), 1u);
        EXPECT_EQ(device.params[0].anisotropy, row.expected);
        EXPECT_EQ(device.params[0].filterMode, row.filter);
        // The getters answer what was stored, whatever the mode.
        EXPECT_EQ(texture->GetAnisoLevel(), row.aniso);
    }
}

TEST_F(TextureTest, SettingsReachTheDeviceOnlyForAnExistingTexture)
{
    TestTexture* texture = Make();
    texture->dimension = kTexDimCube;
    texture->mipMaps = true;
    texture->SetWrapMode(1);
    ASSERT_EQ(device.params.size(), 1u);
    const RecordingTextureDevice::Params& params = device.params[0];
    EXPECT_EQ(params.textureID, texture->GetTextureID());
    EXPECT_EQ(params.dimension, kTexDimCube);
    EXPECT_EQ(params.wrapMode, 1);
    EXPECT_TRUE(params.hasMipMaps);

    device.existing.erase(texture->GetTextureID());
    RecordingUser user;
    texture->AddUser(user.node);
    texture->SetFilterMode(2);
    EXPECT_EQ(device.params.size(), 1u);
    // The users hear of the bias all the same.
    EXPECT_EQ(user.biases.size(), 1u);
}

TEST_F(TextureTest, SettersSkipUnchangedValuesExceptTheMipBias)
{
    TestTexture* texture = Make();
    RecordingUser user;
    texture->AddUser(user.node);
    texture->ClearDirty();

    texture->SetFilterMode(texture->GetFilterMode());
    texture->SetAnisoLevel(texture->GetAnisoLevel());
    texture->SetWrapMode(texture->GetWrapMode());
    EXPECT_TRUE(device.params.empty());
    EXPECT_FALSE(texture->IsDirty());

    texture->SetMipMapBias(texture->GetMipMapBias());
    EXPECT_EQ(device.params.size(), 1u);
    EXPECT_TRUE(texture->IsDirty());
    texture->SetMipMapBias(-0.5f);
    EXPECT_EQ(user.biases, (std::vector<float>{0.0f, -0.5f}));
}

TEST_F(TextureTest, UsersHearChangesInOrderAndOutliveTheTexture)
{
    TestTexture* a = Make();
    TestTexture* b = Make();
    RecordingUser first, second;
    a->AddUser(first.node);
    a->AddUser(second.node);
    a->SetSize(8, 2, Vector2f(0.5f, 0.25f));
    EXPECT_EQ(first.scales, (std::vector<Vector2f>{{0.5f, 0.25f}}));
    EXPECT_EQ(second.scales, first.scales);
    EXPECT_EQ(a->GetTexelSize(), Vector2f(0.125f, 0.5f));

    // Joining another texture leaves the first one's list.
    b->AddUser(first.node);
    a->SetSize(4, 4);
    EXPECT_EQ(first.scales.size(), 1u);
    EXPECT_EQ(second.scales.size(), 2u);

    DestroyObjectLocked(b);
    m_Textures.erase(std::find(m_Textures.begin(), m_Textures.end(), b));
    EXPECT_FALSE(first.node.IsInList());
    EXPECT_TRUE(second.node.IsInList());
}

TEST_F(TextureTest, AnisotropicModeChangeReappliesEveryLoadedTexture)
{
    TestTexture* a = Make();
    TestTexture* b = Make();
    Texture::SetAnisotropicFiltering(1);
    EXPECT_TRUE(device.params.empty());

    Texture::SetAnisotropicFiltering(2);
    std::vector<int> applied;
    for (const RecordingTextureDevice::Params& params : device.params)
        applied.push_back(params.textureID);
    std::sort(applied.begin(), applied.end());
    EXPECT_EQ(applied, (std::vector<int>{a->GetTextureID(), b->GetTextureID()}));
    EXPECT_EQ(gUserMinAniso, 9);
    EXPECT_EQ(gUserMaxAniso, 16);

    Texture::SetAnisotropicFiltering(0);
    EXPECT_EQ(gUserMaxAniso, 1);
}

TEST_F(TextureTest, MasterLimitChangeReloadsEveryLoadedTexture)
{
    TestTexture* a = Make();
    TestTexture* b = Make();
    Texture::SetMasterTextureLimit(0);
    EXPECT_TRUE(TakeReloadedTextures().empty());

    Texture::SetMasterTextureLimit(2);
    std::vector<int> reloaded = TakeReloadedTextures();
    std::sort(reloaded.begin(), reloaded.end());
    std::vector<int> expected = {a->GetInstanceID(), b->GetInstanceID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(reloaded, expected);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 2);

    Texture::ReloadAllTextures();
    EXPECT_EQ(TakeReloadedTextures(), expected);
}

TEST_F(TextureTest, ConsistencyClampsModesAndAnisoLimitsAreReportedAndKept)
{
    TestTexture* texture = Make();
    texture->SetFilterMode(7);
    texture->SetWrapMode(-3);
    texture->SetAnisoLevel(-4);
    texture->CheckConsistency();
    EXPECT_EQ(texture->GetFilterMode(), 2);
    EXPECT_EQ(texture->GetWrapMode(), 0);
    EXPECT_EQ(texture->GetAnisoLevel(), -4);

    LogCapture log;
    TextureSettings::SetAnisoLimits(0, 17);
    EXPECT_EQ(gUserMinAniso, 0);
    EXPECT_EQ(gUserMaxAniso, 17);
    EXPECT_TRUE(log.Contains("gUserMinAniso < 1"));
    EXPECT_TRUE(log.Contains("gUserMaxAniso > 16"));
    TextureSettings::SetAnisoLimits(1, 16);
}

TEST_F(TextureTest, TexturesHaveDistinctIDsAndSkipReferenceMarking)
{
    TestTexture* a = Make();
    TestTexture* b = Make();
    EXPECT_NE(a->GetTextureID(), b->GetTextureID());
    EXPECT_TRUE(a->SkipsReferenceMarking());
    EXPECT_EQ(Object::CreateObjectByClassID(Texture::kClassID, 0, nullptr, kCreateObjectDefault), nullptr);
}
} // namespace
