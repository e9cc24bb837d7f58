// libFuzzer target over an AnimationClip read from any bytes in its stored
// layout, then played by an Animation component on a small hierarchy: bound,
// blended with a copy cut to a frame range, added on top of itself, sampled
// at the times the input picks, and sampled once more on its own. Nothing
// may read outside its buffers, crash or hang.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/AnimationRegistration.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/SampleAnimationClip.h"
#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectModelStartUp.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Utilities/MainThread.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
void RegisterClasses()
{
    AttachBaseClassesClasses();
    AttachGraphicsClasses();
    AttachAnimationClasses();
    RegisterAllClasses();
}

AnimationManager& Manager()
{
    static AnimationManager* const manager = []
    {
        RecordMainThread();
        InitializeObjectModel(&RegisterClasses);
        FillManagerClassIDs(GetManagerTable());
        AnimationManager* made = NewObject<AnimationManager>();
        SetManagerInSlot(kAnimationManagerSlot, made);
        return made;
    }();
    return *manager;
}

// Root, its child "A" and A's child "B": the paths the seeds animate.
GameObject* MakeHierarchy()
{
    GameObject* root = CreateGameObjectWithComponents("Root", {"Transform", "Animation"});
    GameObject* a = CreateGameObjectWithComponents("A", {"Transform"});
    GameObject* b = CreateGameObjectWithComponents("B", {"Transform"});
    a->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>(), false);
    b->QueryComponent<Transform>()->SetParent(a->QueryComponent<Transform>(), false);
    return root;
}

float TimeOf(std::uint8_t byte)
{
    return float(int(byte) - 64) / 16.0f;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Four bytes pick the wrap mode, the cut frame range and the blend
    // weight; four more the sampling times; the rest is the clip.
    constexpr std::size_t kControlBytes = 8;
    if (size < kControlBytes)
        return 0;
    AnimationManager& manager = Manager();
    const SInt32 wrapModes[] = {0, 1, 2, 4, 8};
    const SInt32 wrapMode = wrapModes[data[0] % 5];
    const SInt32 firstFrame = SInt32(data[1]) - 16;
    const SInt32 lastFrame = SInt32(data[2]);
    const float weight = float(data[3]) / 128.0f;

    AnimationClip* clip = NewObject<AnimationClip>();
    const std::vector<UInt8> bytes(data + kControlBytes, data + size);
    ReadFromMemoryBuffer<StreamReadTransfer>(bytes, kReadWriteFromSerializedFile,
                                             [&](StreamReadTransfer& reader)
                                             { clip->DoStreamReadTransfer(reader); });
    clip->OnAfterLoad(1);
    clip->SetWrapMode(wrapMode);
    clip->GetRange();

    GameObject* root = MakeHierarchy();
    Animation& animation = *root->QueryComponent<Animation>();
    constexpr SInt32 kWhole[] = {std::numeric_limits<SInt32>::min(), std::numeric_limits<SInt32>::max()};
    animation.AddClip(*clip, "whole", kWhole[0], kWhole[1], false);
    animation.AddClip(*clip, "cut", firstFrame, lastFrame, (data[0] & 8) != 0);
    animation.AddClip(*clip, "added", kWhole[0], kWhole[1], false);
    if (AnimationState* added = animation.GetState("added"))
    {
        added->SetBlendMode(kBlendModeAdditive);
        added->SetLayer(1);
    }
    animation.Play("whole", kPlayStopAll);
    animation.Blend("cut", weight, 0.0f);
    animation.Blend("added", weight, 0.0f);
    double time = 0.0;
    for (std::size_t i = 4; i < kControlBytes; ++i)
    {
        time += double(data[i]) / 32.0;
        animation.UpdateAnimation(time);
    }
    animation.Sample();
    SampleAnimationClip(*root, *clip, TimeOf(data[4]), wrapMode);
    manager.Update();

    DestroyObjectLocked(root);
    // The clip and the copies the component made of it, as unloading
    // unused assets would.
    std::vector<int> clips;
    Object::CollectLoadedObjectsOfClass(AnimationClip::kClassID, &clips);
    for (int instanceID : clips)
        DestroyObjectLocked(Object::LookupInstanceIDNoLock(instanceID));
    return 0;
}
