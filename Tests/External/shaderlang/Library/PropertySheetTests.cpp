/*
 * Checks that a PropertySheet keeps floats, vectors, matrices and texture environments by name ID,
 * falls back to the global sheet, and passes texture state on to a device. The fixture gives each
 * test a new global sheet; textures come from Make and environments from the sheet's setters or
 * from Declare. Changes to a texture travel through its user list to the TexEnv objects linked to
 * it, and ApplyToUnit turns a TexEnv's state into binds, matrices, biases and published vectors,
 * which the recording device keeps for the assertions.
 */
#include "External/shaderlang/Library/PropertySheet.h"
#include "External/shaderlang/Library/ShaderPropertyDefs.h"
#include "External/shaderlang/Library/TexEnv.h"
#include "Tests/Runtime/Math/MathTestUtilities.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocator keeps the heap.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

using namespace ShaderLang;

namespace
{
FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

void ExpectVector(const Vector4f& actual, const Vector4f& expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.z, expected.z);
    EXPECT_FLOAT_EQ(actual.w, expected.w);
}

// Maps a texture coordinate through the environment's matrix.
Vector2f MapUV(const TexEnv& texEnv, float u, float v)
{
    // The coordinate counts as (u, v, 0, 1): column 2 would be multiplied by zero and is left out,
    // and column 3 is the translation.
    const Matrix4x4f& m = texEnv.GetMatrix();
    return Vector2f(m.Get(0, 0) * u + m.Get(0, 1) * v + m.Get(0, 3),
                    m.Get(1, 0) * u + m.Get(1, 1) * v + m.Get(1, 3));
}

int DefaultTextureOf(int dimension)
{
    // Gives each dimension its own fake ID, so a recorded bind shows which dimension the default
    // was asked for.
    return 700 + dimension;
}

// A fresh global sheet, a recording device and textures destroyed afterwards.
class PropertySheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartTextureModel();
        // Removing the sheet first drops values that an earlier test left in it. It also has to
        // work with no sheet present, since one test below ends by removing it.
        CleanupGlobalPropertySheet();
        InitializeGlobalPropertySheet();
        global = GetGlobalProperties();
        SetBuiltinDefaultTextureProvider(&DefaultTextureOf);
    }
    void TearDown() override
    {
        SetBuiltinDefaultTextureProvider(nullptr);
        // Sheets local to a test body are gone by now, but the global sheet can still hold
        // environments linked to these textures; destroying a texture unlinks them.
        for (TestTexture* texture : m_Textures)
            DestroyObjectLocked(texture);
    }

    TestTexture* Make(int dimension = kTexDim2D, int width = 4, int height = 4)
    {
        m_Textures.push_back(NewTestTexture(dimension, width, height));
        return m_Textures.back();
    }

    // A texture property as a shader declares it.
    TexEnv& Declare(PropertySheet& sheet, const char* name, int dimension, const char* defaultTexture = "")
    {
        PropertySheet::TexEnvEntry& entry = sheet.GetOrCreateTexEnv(Name(name));
        // Replaces the environment that GetOrCreateTexEnv made, so a pointer taken to the old one
        // is dead after this call. The last two arguments are the matrix property's name and the
        // texture coordinate generation mode, both left plain here.
        entry.texEnv = std::make_unique<TexEnv>(dimension, Name(defaultTexture), FastPropertyName(), 0);
        return *entry.texEnv;
    }

    RecordingTextureDevice device;
    PropertySheet* global = nullptr;
    // Textures that TearDown destroys; a test that destroys one itself must take it out of this
    // list, or it would be destroyed twice.
    std::vector<TestTexture*> m_Textures;
};

TEST_F(PropertySheetTest, LookupsFallBackToTheGlobalSheet)
{
    PropertySheet material;
    const FastPropertyName color = Name("_Color");
    const FastPropertyName shininess = Name("_Shininess");
    ExpectVector(material.GetVectorWithGlobalFallback(color), Vector4f(0, 0, 0, 0));
    EXPECT_EQ(material.GetFloatWithGlobalFallback(shininess), 0.0f);

    global->SetVector(color, Vector4f(1, 2, 3, 4));
    global->SetFloat(shininess, 0.5f);
    ExpectVector(material.GetVectorWithGlobalFallback(color), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(material.GetFloatWithGlobalFallback(shininess), 0.5f);
    // The plain getters and HasProperty look at the material alone, so the global colour stays
    // invisible to them.
    ExpectVector(material.GetVector(color), Vector4f(0, 0, 0, 0));
    EXPECT_FALSE(material.HasProperty(color));

    material.SetVectorComponents(color, 5, 6, 7, 8);
    material.SetFloat(shininess, 0.25f);
    ExpectVector(material.GetVectorWithGlobalFallback(color), Vector4f(5, 6, 7, 8));
    EXPECT_EQ(material.GetFloatWithGlobalFallback(shininess), 0.25f);
    EXPECT_TRUE(material.HasProperty(color));
}

TEST_F(PropertySheetTest, MatricesFallBackToTheIdentityAndTheLightMatrixHasADirectSlot)
{
    PropertySheet material;
    const FastPropertyName lightMatrix = Name("_LightMatrix0");
    EXPECT_TRUE(material.GetMatrixWithGlobalFallback(Name("_NoSuchMatrix")).IsIdentity(1e-6f));
    EXPECT_EQ(material.GetMatrix(Name("_NoSuchMatrix")), nullptr);
    EXPECT_TRUE(material.GetMatrixWithGlobalFallback(lightMatrix).IsIdentity(1e-6f));

    // The slot points at the same matrix that a lookup by name finds, so scaling through it shows
    // up in the next lookup without a SetMatrix call.
    Matrix4x4f* slot = global->GetDirectMatrixSlot(kLightMatrixSlot);
    ASSERT_NE(slot, nullptr);
    slot->SetScale(Vector3f(2, 3, 4));
    EXPECT_EQ(material.GetMatrixWithGlobalFallback(lightMatrix).Get(1, 1), 3.0f);
    // Matrices added later leave the slot where it was.
    for (int i = 0; i < 50; ++i)
        global->SetMatrix(Name(("_Matrix" + std::to_string(i)).c_str()), Matrix4x4f::identity);
    // Holders of the slot keep the raw pointer, so growth by fifty entries must not move the
    // matrix.
    EXPECT_EQ(global->GetDirectMatrixSlot(kLightMatrixSlot), slot);
    EXPECT_EQ(global->GetMatrix(lightMatrix), slot);
    EXPECT_EQ(global->GetDirectMatrixSlot(1), nullptr);
    EXPECT_EQ(material.GetDirectMatrixSlot(kLightMatrixSlot), nullptr);
}

TEST_F(PropertySheetTest, VectorComponentsStartFromZero)
{
    PropertySheet sheet;
    const FastPropertyName name = Name("_Params");
    // The vector does not exist yet, so the write starts from (0, 0, 0, 0) and sets component 2.
    sheet.SetVectorComponent(name, 2, 5.0f);
    ExpectVector(sheet.GetVector(name), Vector4f(0, 0, 5, 0));
    sheet.SetVectorComponent(name, 0, 1.0f);
    ExpectVector(sheet.GetVector(name), Vector4f(1, 0, 5, 0));

    LogCapture log;
    // Components run from 0 to 3; the indices 4, -1 and 7 are each logged once, and the vector
    // keeps its value.
    sheet.SetVectorComponent(name, 4, 9.0f);
    sheet.SetVectorComponent(name, -1, 9.0f);
    sheet.SetTextureScaleOffsetComponent(Name("_MainTex"), 7, 1.0f);
    EXPECT_EQ(log.Count(), 3u);
    ExpectVector(sheet.GetVector(name), Vector4f(1, 0, 5, 0));
}

TEST_F(PropertySheetTest, AssigningATextureOfAnotherDimensionIsReportedAndKept)
{
    PropertySheet sheet;
    TestTexture* cube = Make(kTexDimCube, 8, 8);
    Declare(sheet, "_MainTex", kTexDim2D);
    Declare(sheet, "_AnyTex", kTexDimAny);

    LogCapture log;
    sheet.SetTexture(Name("_MainTex"), cube);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].message,
              "Error assigning cubemap texture to 2D texture property '_MainTex': Dimensions must match");
    const TexEnv* texEnv = sheet.GetTexEnv(Name("_MainTex"));
    // The mismatch is an error message, not a refusal: the environment binds the cube texture and
    // takes over its dimension.
    EXPECT_EQ(texEnv->GetDimension(), kTexDimCube);
    EXPECT_EQ(texEnv->GetBoundTextureID(), cube->GetTextureID());

    log.Clear();
    sheet.SetTexture(Name("_AnyTex"), cube);
    EXPECT_EQ(log.Count(), 0u);
    // A property declared for any dimension takes on the assigned texture's dimension without a
    // message.
    EXPECT_EQ(sheet.GetTexEnv(Name("_AnyTex"))->GetDimension(), kTexDimCube);
}

namespace
{
// Counts heap bytes in use for the whole process, so just the difference between two calls says
// something, and whatever is allocated in between is included.
std::size_t AllocatedBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}
} // namespace

// A game that registers many names has high IDs: a sheet of one value must
// not take memory for every ID below it.
TEST_F(PropertySheetTest, ASheetsMemoryFollowsItsEntriesNotTheirIDs)
{
    const FastPropertyName high = NameOf(1 << 20);
    PropertySheet sheet;
    sheet.SetFloat(high, 2.0f);
    sheet.SetFloat(NameOf(-1), 3.0f);
    const std::size_t before = AllocatedBytes();
    std::vector<std::unique_ptr<PropertySheet>> copies;
    for (int i = 0; i < 10; ++i)
        copies.push_back(std::make_unique<PropertySheet>(sheet));
    // One float for each ID up to 1 << 20 would cost 4 MiB a sheet, or 40 MiB for ten; the limit
    // allows about 6 KiB a copy.
    EXPECT_LT(AllocatedBytes() - before, 64u * 1024u);
    EXPECT_EQ(copies.back()->GetFloat(high), 2.0f);
    EXPECT_EQ(copies.back()->GetFloat(NameOf(-1)), 3.0f);
    EXPECT_EQ(copies.back()->GetFloat(NameOf((1 << 20) - 1)), 0.0f);
    EXPECT_FALSE(copies.back()->HasProperty(NameOf((1 << 20) + 1)));
}

TEST_F(PropertySheetTest, TexelSizeFollowsTheAssignedTexture)
{
    PropertySheet sheet;
    const FastPropertyName mainTex = Name("_MainTex");
    const FastPropertyName texelSize = Name("_MainTex_TexelSize");
    TestTexture* small = Make(kTexDim2D, 4, 2);
    TestTexture* large = Make(kTexDim2D, 16, 8);

    sheet.SetTexture(mainTex, small);
    // The vector is (1/width, 1/height, width, height): 4 by 2 gives (0.25, 0.5, 4, 2).
    ExpectVector(sheet.GetVector(texelSize), Vector4f(0.25f, 0.5f, 4, 2));
    sheet.SetTexture(mainTex, nullptr);
    EXPECT_EQ(sheet.GetTexEnv(mainTex)->GetAssignedTextureID(), 0);
    ExpectVector(sheet.GetVector(texelSize), Vector4f(0.25f, 0.5f, 4, 2));
    sheet.SetTexture(mainTex, large);
    ExpectVector(sheet.GetVector(texelSize), Vector4f(1 / 16.0f, 1 / 8.0f, 16, 8));

    // An existing vector under the derived name is kept until a texture sets it.
    PropertySheet other;
    other.SetVector(Name("_Bump_TexelSize"), Vector4f(9, 9, 9, 9));
    PropertySheet::TexEnvEntry& entry = other.GetOrCreateTexEnv(Name("_Bump"));
    other.EnsureTexelSizeProperty(Name("_Bump"), entry);
    ExpectVector(other.GetVector(Name("_Bump_TexelSize")), Vector4f(9, 9, 9, 9));
    // With no texture and no vector yet, the placeholder is (1, 1, 0, 0).
    other.EnsureTexelSizeProperty(Name("_Fresh"), other.GetOrCreateTexEnv(Name("_Fresh")));
    ExpectVector(other.GetVector(Name("_Fresh_TexelSize")), Vector4f(1, 1, 0, 0));

    // A name-less ID still derives a name.
    FastPropertyName unnamed;
    other.EnsureTexelSizeProperty(unnamed, other.GetOrCreateTexEnv(unnamed));
    EXPECT_TRUE(other.HasProperty(Name("<noninit>_TexelSize")));
}

TEST_F(PropertySheetTest, RenderTargetTexturesCarryTheirOwnTexelSizeAndUVScale)
{
    PropertySheet sheet;
    const FastPropertyName name = Name("_CameraDepthTexture");
    // Declared as a cube on purpose: setting a render target by ID turns the environment to 2D
    // without the dimension message that SetTexture would log.
    Declare(sheet, "_CameraDepthTexture", kTexDimCube);
    LogCapture log;
    // The UV scale is the used part of a larger texture: 640 / 1024 = 0.625 and 480 / 512 =
    // 0.9375.
    sheet.SetTextureWithTexelSize(name, 42, 640, 480, 1 / 1024.0f, 1 / 512.0f, 0.625f, 0.9375f);
    EXPECT_EQ(log.Count(), 0u);
    const TexEnv* texEnv = sheet.GetTexEnv(name);
    EXPECT_EQ(texEnv->GetBoundTextureID(), 42);
    EXPECT_EQ(texEnv->GetDimension(), kTexDim2D);
    EXPECT_EQ(texEnv->GetUVScale(), Vector2f(0.625f, 0.9375f));
    EXPECT_FALSE(texEnv->IsInTextureUserList());
    ExpectVector(sheet.GetVector(Name("_CameraDepthTexture_TexelSize")),
                 Vector4f(1 / 1024.0f, 1 / 512.0f, 640, 480));
}

TEST_F(PropertySheetTest, TextureLookupFallsBackByDefaultNameThenGlobalThenDefault)
{
    PropertySheet material;
    const FastPropertyName mainTex = Name("_MainTex");
    Declare(material, "_MainTex", kTexDim2D, "white");

    // Nothing is assigned and the global sheet has no "white" yet, so the search ends at the
    // shared default environment for the dimension.
    TexEnv* found = material.GetTexEnvWithGlobalFallback(mainTex, kTexDim2D);
    EXPECT_EQ(found, &GetDefaultTexEnv(kTexDim2D));
    EXPECT_EQ(found->GetDimension(), kTexDim2D);

    TestTexture* white = Make();
    global->SetTexture(Name("white"), white);
    EXPECT_EQ(material.GetTexEnvWithGlobalFallback(mainTex, kTexDim2D), global->GetTexEnv(Name("white")));
    // A cube lookup finds neither the 2D white texture nor anything else.
    EXPECT_EQ(material.GetTexEnvWithGlobalFallback(mainTex, kTexDimCube), &GetDefaultTexEnv(kTexDimCube));

    // A global texture of the property's own name.
    PropertySheet bare;
    TestTexture* shared = Make();
    global->SetTexture(Name("_GlobalTex"), shared);
    EXPECT_EQ(bare.GetTexEnvWithGlobalFallback(Name("_GlobalTex"), kTexDimAny),
              global->GetTexEnv(Name("_GlobalTex")));

    // An assigned texture of the wanted dimension wins.
    TestTexture* own = Make();
    material.SetTexture(mainTex, own);
    EXPECT_EQ(material.GetTexEnvWithGlobalFallback(mainTex, kTexDim2D), material.GetTexEnv(mainTex));
    EXPECT_EQ(material.GetTexEnvWithGlobalFallback(mainTex, kTexDimAny), material.GetTexEnv(mainTex));

    int dimension = 0, texGen = 0;
    // -1 in both outputs means that neither sheet knows the name; the next call finds the global
    // entry and reports its real values.
    material.GetTextureInfo(Name("_NothingHere"), &dimension, &texGen);
    EXPECT_EQ(dimension, -1);
    EXPECT_EQ(texGen, -1);
    bare.GetTextureInfo(Name("_GlobalTex"), &dimension, &texGen);
    EXPECT_EQ(dimension, kTexDim2D);
    EXPECT_EQ(texGen, 0);

    LogCapture log;
    EXPECT_NE(material.GetTexEnvWithGlobalFallback(mainTex, 9), nullptr);
    EXPECT_EQ(log.Count(), 1u);
}

TEST_F(PropertySheetTest, ACopyHasItsOwnEnvironmentsOnTheSameTexture)
{
    PropertySheet shader;
    const FastPropertyName mainTex = Name("_MainTex");
    TestTexture* texture = Make();
    shader.SetTexture(mainTex, texture);
    shader.SetFloat(Name("_Cutoff"), 0.5f);

    PropertySheet copy(shader);
    TexEnv* copied = copy.GetTexEnv(mainTex);
    TexEnv* original = shader.GetTexEnv(mainTex);
    ASSERT_NE(copied, original);
    EXPECT_NE(copied->GetSerialNumber(), original->GetSerialNumber());
    // A copied environment counts its changes from zero, whereas a newly built TexEnv starts at 2,
    // as the threshold test shows.
    EXPECT_EQ(copied->GetChangeCount(), 0);
    EXPECT_EQ(copied->GetBoundTextureID(), texture->GetTextureID());
    // Both environments are linked to the texture, so each receives its later changes and each has
    // to unlink.
    EXPECT_EQ(texture->GetUserCount(), 2);
    EXPECT_EQ(copy.GetFloat(Name("_Cutoff")), 0.5f);

    copy.SetTextureScale(mainTex, 2, 3);
    EXPECT_EQ(original->GetScale(), Vector2f(1, 1));
    EXPECT_EQ(copied->GetScale(), Vector2f(2, 3));

    // The copy's texel size follows its own later assignments.
    TestTexture* other = Make(kTexDim2D, 32, 32);
    copy.SetTexture(mainTex, other);
    ExpectVector(copy.GetVector(Name("_MainTex_TexelSize")), Vector4f(1 / 32.0f, 1 / 32.0f, 32, 32));
    ExpectVector(shader.GetVector(Name("_MainTex_TexelSize")), Vector4f(0.25f, 0.25f, 4, 4));

    // Copying a sheet onto itself must do nothing: clearing the target first would destroy the
    // very entries being read.
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.GetTexEnv(mainTex), copied);

    // Clear destroys the environments, which takes them off their textures' user lists; the
    // shader's own link remains.
    copy.Clear();
    EXPECT_FALSE(copy.HasProperty(mainTex));
    EXPECT_EQ(other->GetUserCount(), 0);
    EXPECT_EQ(texture->GetUserCount(), 1);
}

TEST_F(PropertySheetTest, LerpMovesFloatsAndVectorsTowardsTheSecondSheet)
{
    PropertySheet a, b, destination;
    a.SetFloat(Name("_Shared"), 4);
    b.SetFloat(Name("_Shared"), 8);
    a.SetFloat(Name("_OnlyA"), 4);
    b.SetFloat(Name("_OnlyB"), 8);
    a.SetVector(Name("_Color"), Vector4f(0, 1, 2, 3));
    b.SetVector(Name("_Color"), Vector4f(4, 5, 6, 7));
    a.SetVector(Name("_Tint"), Vector4f(4, 4, 4, 4));
    a.SetMatrix(Name("_Matrix"), Matrix4x4f::identity);

    // Each value is a + t * (b - a), with a missing b read as zero: 4 + 0.25 * (8 - 4) = 5, and 4
    // + 0.25 * (0 - 4) = 3. Names found just in b are not carried over, and neither are matrices.
    destination.LerpProperties(a, b, 0.25f);
    EXPECT_FLOAT_EQ(destination.GetFloat(Name("_Shared")), 5);
    EXPECT_FLOAT_EQ(destination.GetFloat(Name("_OnlyA")), 3);
    EXPECT_FALSE(destination.HasProperty(Name("_OnlyB")));
    ExpectVector(destination.GetVector(Name("_Color")), Vector4f(1, 2, 3, 4));
    ExpectVector(destination.GetVector(Name("_Tint")), Vector4f(3, 3, 3, 3));
    EXPECT_EQ(destination.GetMatrix(Name("_Matrix")), nullptr);

    // The factor is not clamped: 4 + 2 * (8 - 4) = 12.
    destination.LerpProperties(a, b, 2.0f);
    EXPECT_FLOAT_EQ(destination.GetFloat(Name("_Shared")), 12);
}

TEST_F(PropertySheetTest, ScaleOffsetComponentsWriteOnlyTheirMatrixElementsWithoutRotation)
{
    PropertySheet sheet;
    const FastPropertyName viaComponent = Name("_ComponentTex");
    const FastPropertyName viaScale = Name("_ScaleTex");
    for (const FastPropertyName& name : {viaComponent, viaScale})
    {
        sheet.SetTexturePivot(name, 0.5f, 0.5f);
        sheet.SetTextureOffset(name, 0.25f, 0);
    }
    // Component 0 is the x scale. Without a rotation it writes that one matrix element, so the
    // translation stays 0.25 and ignores the pivot, while SetTextureScale works the pivot in: 0.25
    // + 0.5 - 2 * 0.5 = -0.25.
    sheet.SetTextureScaleOffsetComponent(viaComponent, 0, 2);
    sheet.SetTextureScale(viaScale, 2, 1);
    const TexEnv* component = sheet.GetTexEnv(viaComponent);
    const TexEnv* scale = sheet.GetTexEnv(viaScale);
    EXPECT_FLOAT_EQ(component->GetMatrix().Get(0, 0), 2);
    EXPECT_FLOAT_EQ(component->GetMatrix().Get(0, 3), 0.25f);
    EXPECT_FLOAT_EQ(scale->GetMatrix().Get(0, 3), 0.25f + 0.5f - 2 * 0.5f);
    EXPECT_FALSE(component->IsIdentity());

    // With a rotation the whole matrix is rebuilt, pivot included.
    sheet.SetTextureRotation(viaComponent, 90);
    const int before = component->GetChangeCount();
    sheet.SetTextureScaleOffsetComponent(viaComponent, 3, 0.125f);
    EXPECT_EQ(component->GetChangeCount(), before + 1);
    EXPECT_EQ(component->GetOffset(), Vector2f(0.25f, 0.125f));
    // The pivot is the fixed point of scale and rotation, so it moves by the offset alone: (0.5 +
    // 0.25, 0.5 + 0.125).
    const Vector2f mapped = MapUV(*component, 0.5f, 0.5f);
    EXPECT_NEAR(mapped.x, 0.75f, 1e-6f);
    EXPECT_NEAR(mapped.y, 0.625f, 1e-6f);
}

TEST_F(PropertySheetTest, TransformThresholdsAndTheIdentityFlag)
{
    TexEnv texEnv;
    EXPECT_EQ(texEnv.GetChangeCount(), 2);
    // A step this small is below the threshold and is dropped, so the scale stays exactly 1 and
    // the identity flag holds.
    texEnv.SetScale(1.0000005f, 1);
    EXPECT_EQ(texEnv.GetScale(), Vector2f(1, 1));
    EXPECT_TRUE(texEnv.IsIdentity());
    texEnv.SetScale(1.5f, 1);
    EXPECT_EQ(texEnv.GetScale(), Vector2f(1.5f, 1));
    EXPECT_FALSE(texEnv.IsIdentity());

    TexEnv offset;
    offset.SetOffset(0.5f, 0);
    // Going back to zero restores the matrix but not the flag, which stays down until
    // ResetTransform; so a false flag does not prove that the matrix differs from the identity.
    offset.SetOffset(0, 0);
    EXPECT_TRUE(offset.GetMatrix().IsIdentity(1e-6f));
    EXPECT_FALSE(offset.IsIdentity());
    offset.ResetTransform();
    EXPECT_TRUE(offset.IsIdentity());

    TexEnv rotation;
    rotation.SetRotation(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(rotation.IsIdentity());
    TexEnv pivot;
    // With scale 1 and no rotation the pivot cancels out, p - 1 * p = 0, so setting it leaves the
    // matrix an identity and the flag up.
    pivot.SetPivot(0.5f, 0.5f);
    EXPECT_TRUE(pivot.IsIdentity());
    EXPECT_TRUE(pivot.GetMatrix().IsIdentity(1e-6f));
}

TEST_F(PropertySheetTest, AGlobalTexturePropertyStartsFromTheIdentityTransform)
{
    TestTexture* texture = Make();
    // Gives the existing property a scale, an offset and a rotation, so the checks below prove
    // that setting the global texture resets them.
    global->SetTextureWithTransform(Name("_Shared"), Make(), 2, 3, 0.5f, 0.25f, 0, 0, 30);
    TexEnv* texEnv = SetGlobalTextureProperty(texture, Name("_Shared"));
    ASSERT_NE(nullptr, texEnv);
    EXPECT_EQ(texEnv, global->GetTexEnv(Name("_Shared")));
    EXPECT_EQ(texture->GetTextureID(), texEnv->GetAssignedTextureID());
    EXPECT_EQ(Vector2f(1, 1), texEnv->GetScale());
    EXPECT_EQ(Vector2f(0, 0), texEnv->GetOffset());
    EXPECT_TRUE(texEnv->IsIdentity());

    // This removes the sheet that global and texEnv point into, so neither may be used afterwards.
    CleanupGlobalPropertySheet();
    EXPECT_EQ(nullptr, SetGlobalTextureProperty(texture, Name("_Shared")));
}

TEST_F(PropertySheetTest, RotationTurnsAboutThePivot)
{
    TexEnv texEnv;
    texEnv.SetPivot(0.5f, 0.5f);
    texEnv.SetRotation(90);
    // Relative to the pivot the point is (0.5, 0); a positive quarter turn takes it to (0, -0.5),
    // which is (0.5, 0) after adding the pivot back.
    Vector2f mapped = MapUV(texEnv, 1, 0.5f);
    EXPECT_NEAR(mapped.x, 0.5f, 1e-6f);
    EXPECT_NEAR(mapped.y, 0.0f, 1e-6f);

    texEnv.SetScale(2, 1);
    texEnv.SetOffset(0.25f, 0);
    texEnv.SetRotation(0);
    mapped = MapUV(texEnv, 1, 0.5f);
    EXPECT_NEAR(mapped.x, 2 * (1 - 0.5f) + 0.5f + 0.25f, 1e-6f);
    EXPECT_NEAR(mapped.y, 0.5f, 1e-6f);
}

TEST_F(PropertySheetTest, AnUnchangedEnvironmentSendsNoMatrixAndNoBias)
{
    PropertySheet sheet;
    const FastPropertyName mainTex = Name("_MainTex");
    const FastPropertyName scaleOffset = Name("_MainTex_ST");
    TestTexture* texture = Make();
    sheet.SetTexture(mainTex, texture);
    TexEnv* texEnv = sheet.GetTexEnv(mainTex);
    texEnv->SetScale(2, 2);

    texEnv->ApplyToUnit(1, scaleOffset.index, sheet);
    EXPECT_EQ(device.transforms.size(), 1u);
    EXPECT_EQ(device.biases.size(), 1u);
    device.ClearCalls();

    // Nothing changed since the last application to this unit, so matrix and bias are skipped; the
    // bind and the published scale and offset are repeated all the same.
    texEnv->ApplyToUnit(1, scaleOffset.index, sheet);
    EXPECT_EQ(device.binds, (std::vector<std::vector<int>>{{1, texture->GetTextureID(), kTexDim2D}}));
    EXPECT_TRUE(device.transforms.empty());
    EXPECT_TRUE(device.biases.empty());
    EXPECT_EQ(device.activeUnit, 1);
    ExpectVector(device.published[scaleOffset.index], Vector4f(2, 2, 0, 0));

    texEnv->SetOffset(0.5f, 0);
    texEnv->ApplyToUnit(1, scaleOffset.index, sheet);
    ASSERT_EQ(device.transforms.size(), 1u);
    EXPECT_FLOAT_EQ(device.transforms[0].matrix.Get(0, 3), 0.5f);
    EXPECT_FALSE(device.transforms[0].identity);
    EXPECT_EQ(device.biases.size(), 1u);

    // Another environment on the unit, then this one again: all is re-sent.
    TexEnv other;
    // The unit now carries the other environment's state, so skipping texEnv's matrix afterwards
    // would leave the wrong one in place.
    other.ApplyToUnit(1, -1, sheet);
    device.ClearCalls();
    texEnv->ApplyToUnit(1, scaleOffset.index, sheet);
    EXPECT_EQ(device.transforms.size(), 1u);

    // Units from 8 have no fixed-function matrix but still get the bias.
    device.ClearCalls();
    texEnv->ApplyToUnit(8, -1, sheet);
    EXPECT_TRUE(device.transforms.empty());
    EXPECT_EQ(device.biases.size(), 1u);
    EXPECT_EQ(device.publishCount, 0);

    // A unit the device does not have binds nothing.
    device.ClearCalls();
    LogCapture log;
    // kMaxTextureUnits is the first index past the end; each bad unit logs one message.
    texEnv->ApplyToUnit(TextureDevice::kMaxTextureUnits, -1, sheet);
    texEnv->ApplyToUnit(-1, -1, sheet);
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(device.binds.empty());
}

TEST_F(PropertySheetTest, AMatrixPropertyIsReadOnEveryApplication)
{
    PropertySheet sheet;
    const FastPropertyName projector = Name("_Projector");
    PropertySheet::TexEnvEntry& entry = sheet.GetOrCreateTexEnv(Name("_ShadowTex"));
    // The matrix name makes the environment read its matrix from a property at each application,
    // so it cannot be called an identity beforehand.
    entry.texEnv = std::make_unique<TexEnv>(kTexDim2D, Name(""), projector, 3);
    TexEnv& texEnv = *entry.texEnv;
    EXPECT_FALSE(texEnv.IsIdentity());

    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.Get(0, 3) = 7;
    global->SetMatrix(projector, matrix);
    texEnv.ApplyToUnit(0, -1, sheet);
    int changes = texEnv.GetChangeCount();
    matrix.Get(0, 3) = 9;
    // The sheet's own matrix now hides the global one, so the second application sends 9 instead
    // of 7, although no setter of the environment was called.
    sheet.SetMatrix(projector, matrix);
    texEnv.ApplyToUnit(0, -1, sheet);
    EXPECT_EQ(texEnv.GetChangeCount(), changes + 1);
    ASSERT_EQ(device.transforms.size(), 2u);
    EXPECT_EQ(device.transforms[0].matrix.Get(0, 3), 7);
    EXPECT_EQ(device.transforms[1].matrix.Get(0, 3), 9);
    EXPECT_EQ(device.transforms[1].texGen, 3);
    EXPECT_FALSE(device.transforms[1].identity);
}

TEST_F(PropertySheetTest, TheTexturesUVScaleShapesMatrixAndScaleOffset)
{
    PropertySheet sheet;
    const FastPropertyName mainTex = Name("_MainTex");
    TestTexture* texture = Make();
    texture->SetSize(6, 3, Vector2f(0.5f, 0.25f));
    sheet.SetTextureWithTransform(mainTex, texture, 2, 4, 0.5f, 0.75f, 0, 0, 0);
    TexEnv* texEnv = sheet.GetTexEnv(mainTex);
    texEnv->ApplyToUnit(0, mainTex.index, sheet);
    // The published scale is scale times UV scale, (2 * 0.5, 4 * 0.25) = (1, 1), with the offset
    // left alone; in the matrix sent to the device the offset is scaled as well, 0.5 * 0.5 = 0.25
    // and 0.75 * 0.25 = 0.1875.
    ExpectVector(device.published[mainTex.index], Vector4f(1, 1, 0.5f, 0.75f));
    ExpectVector(texEnv->GetPublishedScaleOffset(), Vector4f(1, 1, 0.5f, 0.75f));
    const Matrix4x4f& sent = device.transforms.back().matrix;
    EXPECT_FLOAT_EQ(sent.Get(0, 0), 1);
    EXPECT_FLOAT_EQ(sent.Get(0, 3), 0.25f);
    EXPECT_FLOAT_EQ(sent.Get(1, 1), 1);
    EXPECT_FLOAT_EQ(sent.Get(1, 3), 0.1875f);
    // The environment's own matrix is left unscaled.
    EXPECT_FLOAT_EQ(texEnv->GetMatrix().Get(0, 0), 2);

    // A texture's size change is a change for binding.
    const int changes = texEnv->GetChangeCount();
    // Without a UV scale argument SetSize goes back to (1, 1); the change reaches the environment
    // through the texture's user list.
    texture->SetSize(4, 4);
    EXPECT_EQ(texEnv->GetChangeCount(), changes + 1);
    EXPECT_EQ(texEnv->GetUVScale(), Vector2f(1, 1));
}

TEST_F(PropertySheetTest, WithoutATextureTheBuiltinDefaultOfTheDeclaredDimensionIsBound)
{
    PropertySheet sheet;
    TexEnv& any = Declare(sheet, "_AnyTex", kTexDimAny);
    // With any dimension allowed and no texture, the default is taken as 2D, and the environment
    // reports that dimension afterwards.
    any.ApplyToUnit(0, -1, sheet);
    EXPECT_EQ(device.binds.back(), (std::vector<int>{0, DefaultTextureOf(kTexDim2D), kTexDim2D}));
    EXPECT_EQ(any.GetDimension(), kTexDim2D);

    TexEnv& cube = Declare(sheet, "_Cube", kTexDimCube);
    cube.ApplyToUnit(1, -1, sheet);
    EXPECT_EQ(device.binds.back(), (std::vector<int>{1, DefaultTextureOf(kTexDimCube), kTexDimCube}));

    // A declared default name resolves through the global sheet when assigned none.
    TestTexture* white = Make();
    global->SetTexture(Name("white"), white);
    TexEnv& named = Declare(sheet, "_Detail", kTexDim2D, "white");
    // Null keeps the assigned ID at zero while the bound ID is that of the global "white", so the
    // two must not be mixed up.
    sheet.SetTexture(Name("_Detail"), nullptr);
    EXPECT_EQ(named.GetBoundTextureID(), white->GetTextureID());
    EXPECT_EQ(named.GetAssignedTextureID(), 0);
}

TEST_F(PropertySheetTest, AssigningAnotherTextureMovesTheEnvironmentBetweenUserLists)
{
    PropertySheet sheet;
    const FastPropertyName mainTex = Name("_MainTex");
    TestTexture* a = Make();
    TestTexture* b = Make();
    // Set before the assignment, so the environment has to take over the bias when it is linked
    // and not just on later changes.
    b->SetMipMapBias(-1.0f);
    sheet.SetTexture(mainTex, a);
    sheet.SetTexture(mainTex, b);
    TexEnv* texEnv = sheet.GetTexEnv(mainTex);
    EXPECT_EQ(a->GetUserCount(), 0);
    EXPECT_EQ(b->GetUserCount(), 1);
    EXPECT_EQ(texEnv->GetMipBias(), -1.0f);

    a->SetSize(4, 4, Vector2f(0.5f, 0.5f));
    EXPECT_EQ(texEnv->GetUVScale(), Vector2f(1, 1));
    b->SetMipMapBias(0.5f);
    EXPECT_EQ(texEnv->GetMipBias(), 0.5f);

    // A temporary binding leaves the list but keeps the assignment.
    texEnv->SetTemporaryTexture(99, 0.5f, 1);
    EXPECT_EQ(b->GetUserCount(), 0);
    EXPECT_EQ(texEnv->GetBoundTextureID(), 99);
    EXPECT_EQ(texEnv->GetAssignedTextureID(), b->GetTextureID());

    // A texture destroyed under a sheet leaves the environment unlinked and alive.
    sheet.SetTexture(mainTex, a);
    DestroyObjectLocked(a);
    // The destroyed texture was the first one made, so it is the first entry; taking it out keeps
    // TearDown from destroying it again.
    m_Textures.erase(m_Textures.begin());
    EXPECT_FALSE(texEnv->IsInTextureUserList());
}
} // namespace

TEST_F(PropertySheetTest, DefaultSheetsTakeTheLaterDefinitionOfAName)
{
    ShaderPropertyDefList defs;
    AddVectorPropertyDef(defs, kPropertyDefColor, Name("_Same"), "colour", {1, 2, 3, 4});
    AddFloatPropertyDef(defs, Name("_Same"), "float", 5.0f);
    AddFloatPropertyDef(defs, Name("_Twice"), "first", 1.0f);
    AddRangePropertyDef(defs, Name("_Twice"), "second", 0.25f, 0.0f, 2.0f);
    AddVectorPropertyDef(defs, kPropertyDefVector, Name("_Vec"), "first", {1, 1, 1, 1});
    AddVectorPropertyDef(defs, kPropertyDefVector, Name("_Vec"), "second", {0, 0, 0, 7});
    TexturePropertyDefaults withMatrix;
    withMatrix.defaultTextureName = Name("white");
    withMatrix.dimension = withMatrix.declaredDimension = 2;
    withMatrix.matrixName = Name("_Rotation");
    withMatrix.hasMatrix = true;
    AddTexturePropertyDef(defs, Name("_Tex"), "with matrix", withMatrix);
    TexturePropertyDefaults plain;
    plain.dimension = plain.declaredDimension = 3;
    // Replaces the earlier texture entirely: its matrix name is gone too, which is why the result
    // is an identity with declared dimension 3.
    AddTexturePropertyDef(defs, Name("_Tex"), "plain", plain);

    const std::unique_ptr<PropertySheet> sheet = CreatePropertySheetFromDefs(defs);
    // A vector and a float of one name live in their own maps.
    EXPECT_EQ(sheet->GetVector(Name("_Same")).w, 4.0f);
    EXPECT_EQ(sheet->GetFloat(Name("_Same")), 5.0f);
    // A range gives only its default value, and the later definition stands.
    EXPECT_EQ(sheet->GetFloat(Name("_Twice")), 0.25f);
    EXPECT_EQ(sheet->GetVector(Name("_Vec")).x, 0.0f);
    EXPECT_EQ(sheet->GetVector(Name("_Vec")).w, 7.0f);
    const TexEnv& texture = *sheet->GetTexEnv(Name("_Tex"));
    EXPECT_EQ(texture.GetDeclaredDimension(), 3);
    EXPECT_TRUE(texture.IsIdentity());
    // Its texel-size name is registered, before a name registered now, but
    // holds no default: the vector follows assigned textures only.
    const FastPropertyName later = Name("_RegisteredAfterTheDefaults");
    // IDs rise in order of registration, so a lower one shows that building the sheet registered
    // this name. The test depends on the later name not being used earlier in the process.
    EXPECT_LT(Name("_Tex_TexelSize").index, later.index);
    EXPECT_FALSE(sheet->HasProperty(Name("_Tex_TexelSize")));
}

TEST_F(PropertySheetTest, ProgramsReadTheSheetByPropertyIDWithTheGlobalFallback)
{
    PropertySheet material;
    // Programs see the sheet through this interface, which takes bare integer IDs, so each call
    // passes the index rather than the name object.
    const GpuProgramProperties& properties = material;
    global->SetVector(Name("_ProgTint"), Vector4f(1, 2, 3, 4));
    material.SetFloat(Name("_ProgCutoff"), 0.5f);
    float value[4] = {};
    properties.GetVectorWithGlobalFallback(Name("_ProgTint").index, value);
    EXPECT_EQ(value[2], 3.0f);
    EXPECT_EQ(properties.GetFloatWithGlobalFallback(Name("_ProgCutoff").index), 0.5f);
    Matrix4x4f matrix;
    // Filled with something other than the identity, so that the check proves the call overwrote
    // it.
    matrix.SetScale(Vector3f(2, 2, 2));
    properties.GetMatrixWithGlobalFallback(Name("_ProgNoMatrix").index, matrix);
    EXPECT_TRUE(matrix.IsIdentity(1e-6f));

    // A texture goes to the unit with its scale and offset published under its own ID.
    const FastPropertyName mainTex = Name("_ProgTex");
    TestTexture* texture = Make();
    material.SetTextureWithTransform(mainTex, texture, 2, 2, 0.5f, 0, 0, 0, 0);
    properties.ApplyTexEnvToUnit(mainTex.index, kTexDim2D, 3);
    ASSERT_FALSE(device.binds.empty());
    EXPECT_EQ(device.binds.back(), (std::vector<int>{3, texture->GetTextureID(), kTexDim2D}));
    ExpectVector(device.published[mainTex.index], Vector4f(2, 2, 0.5f, 0));
}
