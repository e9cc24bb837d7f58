/*
 * Spreads skinned cloths over worker scenes and steps those scenes side by side. Acquire chooses
 * by particle count; Step drops the empty scenes, runs SimulateScene once for each of the others
 * and returns only when all are done.
 */
#include "Runtime/Dynamics/SkinnedClothScenes.h"

#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Dynamics/PhysicsKitCloth.h"
#include "Runtime/Dynamics/SkinnedCloth.h"
#include "Runtime/Threads/JobScheduler.h"

#include <limits>

// Defined here, where KitScene is a complete type, as the unique_ptr slots need for deletion.
SkinnedClothScenes::SkinnedClothScenes() = default;
SkinnedClothScenes::~SkinnedClothScenes() = default;

void SkinnedClothScenes::Reset(int slots)
{
    m_Slots.clear();
    m_Slots.resize(std::size_t(std::max(slots, 0)));
}

bool SkinnedClothScenes::HoldsCloths() const
{
    for (const auto& scene : m_Slots)
        if (scene != nullptr && scene->GetCloths().GetCount() != 0)
            return true;
    return false;
}

KitScene* SkinnedClothScenes::Acquire(KitSDK& sdk)
{
    KitScene* best = nullptr;
    int bestLoad = std::numeric_limits<int>::max();
    for (auto& scene : m_Slots)
    {
        if (scene == nullptr)
        {
            scene = sdk.CreateScene();
            scene->SetGravity(Vector3f(0.0f, -9.81f, 0.0f));
        }
        const int load = scene->GetCloths().GetParticleCount();
        // A newly made scene ends the search here, so later slots stay empty until the earlier
        // ones are in use. Loads of 300, 120 and 120 pick the second; without slots the result is
        // null.
        if (load == 0)
            return scene.get();
        if (load < bestLoad)
        {
            best = scene.get();
            bestLoad = load;
        }
    }
    return best;
}

void* SkinnedClothScenes::SimulateScene(void* userData)
{
    const Job& job = *static_cast<const Job*>(userData);
    const SkinnedClothScenes& scenes = *job.scenes;
    KitScene& scene = *job.scene;
    scene.SetGravity(scenes.m_Gravity * scenes.m_GravityScale);
    const auto& cloths = scene.GetCloths().GetCloths();
    for (const auto& cloth : cloths)
        cloth->SetExternalAcceleration(cloth->GetExternalAcceleration() * scenes.m_GravityScale);
    scene.Simulate(scenes.m_FrameTime);
    for (const auto& cloth : cloths)
        if (Cloth* owner = static_cast<Cloth*>(cloth->GetUserData()))
            static_cast<SkinnedCloth*>(owner)->WriteSimulatedVertices();
    return nullptr;
}

void SkinnedClothScenes::Step(const Vector3f& gravity, float fixedDeltaTime, float frameTime,
                              JobScheduler* scheduler)
{
    m_Gravity = gravity;
    // A fixed step of 0.02 and a frame of 0.01 give 2: doubled gravity over half the time changes
    // the velocity as much as one fixed step would.
    m_GravityScale = frameTime > 0.0f ? fixedDeltaTime / frameTime : 1.0f;
    m_FrameTime = frameTime;
    m_Jobs.clear();
    for (auto& scene : m_Slots)
    {
        if (scene == nullptr)
            continue;
        if (scene->GetCloths().GetCount() == 0)
            scene.reset();
        else
            m_Jobs.push_back(Job{this, scene.get()});
    }
    const int group = scheduler != nullptr && !m_Jobs.empty() ? scheduler->AcquireGroup() : -1;
    // Started only after the list is complete, since growing it could move the jobs whose
    // addresses are handed out. A refused job runs right here.
    for (Job& job : m_Jobs)
        if (group < 0 || !scheduler->AddJob(group, &SimulateScene, &job, nullptr))
            SimulateScene(&job);
    if (group >= 0)
        scheduler->AwaitGroup(group);
}
