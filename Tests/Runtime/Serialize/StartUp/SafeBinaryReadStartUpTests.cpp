// The order in which start-up fills the tolerant reader's tables: type
// renames and converters when the persistent manager is constructed, class
// field renames when the class registry runs the classes' init callbacks.
// Data read in between sees the first but not the second.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Tests/Runtime/Serialize/SafeBinaryReadTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct FileTextureName
{
    static constexpr const char* kTypeString = "PPtr<FileTexture>";
};
struct Texture2DName
{
    static constexpr const char* kTypeString = "PPtr<Texture2D>";
};

template <class Reference> struct AnimationLayout
{
    static const char* GetTypeString() { return "Animation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Physics, m_PhysicsName);
        transfer.Transfer(m_Texture, "m_Texture");
    }
    const char* m_PhysicsName = "m_AnimatePhysics";
    SInt32 m_Physics = 0;
    Reference m_Texture;
};

// What a class that renamed a field does in its init callback.
void AnimationInitCallback()
{
    RegisterFieldRename("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
}

TEST(SafeBinaryReadStartUp, TypeRenamesComeBeforeFieldRenames)
{
    Object::AddClassCallbacks(111, nullptr, &AnimationInitCallback, nullptr);
    AnimationLayout<NamedReference<FileTextureName>> old;
    old.m_PhysicsName = "m_PlayFixedFrameRate";
    old.m_Physics = 1;
    old.m_Texture.instanceID = 5;
    const TypeTree tree = GenerateTestTypeTree(old);
    const std::vector<UInt8> data = WriteTestObject(old);

    AnimationLayout<NamedReference<Texture2DName>> beforeStartUp;
    ReadTolerantly(beforeStartUp, &tree, data);
    EXPECT_EQ(beforeStartUp.m_Physics, 0);
    EXPECT_EQ(beforeStartUp.m_Texture.instanceID, 0);

    // The persistent manager's construction; the settings managers are read next.
    InitSafeBinaryReadConversions();
    AnimationLayout<NamedReference<Texture2DName>> settingsStage;
    ReadTolerantly(settingsStage, &tree, data);
    EXPECT_EQ(settingsStage.m_Physics, 0);
    EXPECT_EQ(settingsStage.m_Texture.instanceID, 5);

    // The graphics stage runs the init callbacks before loading the other managers.
    Object::CallClassInitCallbacks();
    AnimationLayout<NamedReference<Texture2DName>> graphicsStage;
    ReadTolerantly(graphicsStage, &tree, data);
    EXPECT_EQ(graphicsStage.m_Physics, 1);
    EXPECT_EQ(graphicsStage.m_Texture.instanceID, 5);
}
} // namespace
