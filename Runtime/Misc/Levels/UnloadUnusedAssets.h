#pragma once
// The unused-asset pass: marks what the scene, the managers, the kept
// objects and the scripts still reach, and frees the loaded objects that
// nothing reaches. Freed assets keep their file identity, so a later
// reference reads them again. Main thread only.

#include "Runtime/Misc/Preload/PreloadManager.h"
#include "Runtime/Serialize/TransferFunctions/IDRemapTransfer.h"

#include <vector>

class Object;

// The marking functor: every reference an object's transfer hands it marks
// the referenced object when it is loaded. Marking uses an explicit stack,
// so that long chains of references cannot exhaust the thread's stack.
class GarbageCollector : public GenerateIDFunctor
{
public:
    SInt32 GenerateInstanceID(SInt32 instanceID, TransferMetaFlags metaFlags) override;
    // With the root pass on, scene game objects and their components are
    // reached without following the references of their transforms.
    void Mark(const std::vector<Object*>& roots, bool rootPass);
    void MarkObject(Object& object);

private:
    void MarkSceneGameObject(Object& gameObject);

    std::vector<Object*> m_Stack;
};

void UnloadUnusedAssets();

// The pass as queued by scripts: it runs in the operation's main-thread
// step, while the loading thread waits.
class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    // Queued; the caller holds one reference.
    static UnloadUnusedAssetsOperation* UnloadUnusedAssets();

    void Perform() override {}
    void IntegrateMainThread() override;
    bool NeedsIntegrateMainThread() const override { return true; }
};
