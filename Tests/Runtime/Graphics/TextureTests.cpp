/*
 * Checks how texture settings are stored, how a changed setting reaches the graphics device and
 * the registered users, and what the global modes do to loaded textures. The fixture creates
 * textures through Make, which also makes them known to a recording device, so the effect of a
 * setter can be read back from device.params. RecordingUser does the same for the notifications a
 * texture sends to its users. The anisotropic mode, its limits and the master texture limit are
 * global state shared between tests, so they have to be put back after a test that changes them.
 */
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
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
    // Four fields of 4 bytes with no padding give 4 * 4 = 16, the same size the written stream has
    // below.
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
    // -0.5f is exact in binary, so plain equality is enough after the round trip.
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
        // Drains the record of reloads, so that a test does not count those left by an earlier
        // one.
        TakeReloadedTextures();
    }
    void TearDown() override
    {
        // The textures go before the global modes are reset, because a mode change is applied to
        // every loaded texture.
        for (TestTexture* texture : m_Textures)
            DestroyObjectLocked(texture);
        Texture::SetAnisotropicFiltering(1);
        Texture::SetMasterTextureLimit(0);
    }

    TestTexture* Make()
    {
        TestTexture* texture = NewTestTexture();
        // Without this entry the device counts the texture as missing, and its settings would not
        // be recorded in device.params.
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
    // Mode 0 always yields 1. Mode 1 takes the texture's own level, brought into 1 to 16, so 0
    // becomes 1 and 20 becomes 16. Mode 2 also raises a level to at least 9: 8 becomes 9, while 12
    // stays 12 and 20 is still cut to 16. A level of 0 is not raised under mode 2 and yields 1.
    // Filter mode 0 yields 1 whatever the level.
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
        // The setters above may already have sent settings of their own, so only what
        // ApplySettings sends is left to count.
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

    // From here on the device no longer knows the texture, so the count of 1 from SetWrapMode must
    // not grow.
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
    // The first entry comes from setting the bias to the value it already had, the second from the
    // real change.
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
    // One texel is the inverse of the size: 1/8 = 0.125 across and 1/2 = 0.5 down.
    EXPECT_EQ(a->GetTexelSize(), Vector2f(0.125f, 0.5f));

    // Joining another texture leaves the first one's list.
    b->AddUser(first.node);
    a->SetSize(4, 4);
    // Only the entry from the first SetSize is there, since the node now sits in b's list; second,
    // still with a, has two.
    EXPECT_EQ(first.scales.size(), 1u);
    EXPECT_EQ(second.scales.size(), 2u);

    DestroyObjectLocked(b);
    // TearDown destroys whatever is still in m_Textures, so b must leave the vector or it would be
    // destroyed twice.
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
    // The expected pair is written unsorted, so this also relies on a having the lower texture ID.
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
    // The order of the reloads is not what is tested, so both lists are sorted by instance ID
    // before they are compared.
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
    // 7 is cut to the highest filter mode, 2, and -3 is raised to wrap mode 0. The aniso level is
    // left as stored and only limited when it is applied.
    EXPECT_EQ(texture->GetFilterMode(), 2);
    EXPECT_EQ(texture->GetWrapMode(), 0);
    EXPECT_EQ(texture->GetAnisoLevel(), -4);

    LogCapture log;
    TextureSettings::SetAnisoLimits(0, 17);
    EXPECT_EQ(gUserMinAniso, 0);
    EXPECT_EQ(gUserMaxAniso, 17);
    EXPECT_TRUE(log.Contains("gUserMinAniso < 1"));
    EXPECT_TRUE(log.Contains("gUserMaxAniso > 16"));
    // The limits are globals, and out of range values are kept after being reported, so they are
    // put back by hand.
    TextureSettings::SetAnisoLimits(1, 16);
}

TEST_F(TextureTest, TexturesHaveDistinctIDsAndSkipReferenceMarking)
{
    TestTexture* a = Make();
    TestTexture* b = Make();
    EXPECT_NE(a->GetTextureID(), b->GetTextureID());
    EXPECT_TRUE(a->HasNoTrackedReferences());
    // Texture itself cannot be created by its class ID; the tests work with the TestTexture
    // subclass.
    EXPECT_EQ(Object::CreateObjectByClassID(Texture::kClassID, 0, nullptr, kCreateObjectDefault), nullptr);
}
} // namespace
