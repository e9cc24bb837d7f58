#pragma once
// The scenes that simulate skinned cloth away from the main scene: a fixed
// number of slots, each empty or holding a scene made on demand. A cloth
// goes to the least loaded scene; near the end of the frame every scene is
// stepped as one job of the scheduler, which owns that scene and its cloths
// while the calling thread waits for all of them.

#include "Runtime/Math/Vector3.h"

#include <memory>
#include <vector>

class JobScheduler;
class KitScene;
class KitSDK;

class SkinnedClothScenes
{
public:
    SkinnedClothScenes();
    ~SkinnedClothScenes();
    SkinnedClothScenes(const SkinnedClothScenes&) = delete;
    SkinnedClothScenes& operator=(const SkinnedClothScenes&) = delete;

    // Releases every scene and leaves the given number of empty slots.
    void Reset(int slots);
    int GetSlotCount() const { return int(m_Slots.size()); }
    // Null for an empty slot.
    KitScene* GetScene(int slot) const { return m_Slots[std::size_t(slot)].get(); }
    bool HoldsCloths() const;

    // The first scene without particles, or else the first with the fewest;
    // empty slots met on the way get a scene.
    KitScene* Acquire(KitSDK& sdk);

    // Releases the scenes without cloths and steps the others by the frame
    // time, as jobs when there is a scheduler: gravity and every cloth's
    // external acceleration are scaled by fixed step / frame time, and each
    // cloth's owner then writes its simulated vertices.
    void Step(const Vector3f& gravity, float fixedDeltaTime, float frameTime, JobScheduler* scheduler);

private:
    struct Job
    {
        SkinnedClothScenes* scenes;
        KitScene* scene;
    };
    static void* SimulateScene(void* job);

    std::vector<std::unique_ptr<KitScene>> m_Slots;
    std::vector<Job> m_Jobs;
    // Read by the jobs, written only while none runs.
    Vector3f m_Gravity = Vector3f::zero;
    float m_GravityScale = 1.0f;
    float m_FrameTime = 0.0f;
};
