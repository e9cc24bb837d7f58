// Transform hierarchies: the cached local-to-world matrix of a leaf against
// recomputing it; a leaf's world position read from the cached matrix
// against walking the chain; and moving a root over a 10,000-node subtree
// that nobody listens to against clearing the cached matrices alone (both
// per node).
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>

namespace
{

void StartUp()
{
    StartObjectModel<GameObject, Component, Transform>();
}

// An active game object with a transform, rotated, scaled and offset so that
// every level costs a full TRS matrix.
Transform* MakeNode(Transform* parent, int index)
{
    GameObject* gameObject = static_cast<GameObject*>(
        Object::CreateObjectByClassID(GameObject::kClassID, 0, nullptr, kCreateObjectDefault));
    gameObject->ResetToDefaults();
    gameObject->Activate();
    Transform* transform = static_cast<Transform*>(
        Object::CreateObjectByClassID(Transform::kClassID, 0, nullptr, kCreateObjectDefault));
    transform->ResetToDefaults();
    gameObject->AddComponentInternal(transform);
    transform->SetLocalTRS(Vector3f(1.0f + index, 0.5f, -0.25f),
                           NormalizeQuaternionSafe(Quaternionf(0.1f, 0.2f, 0, 1)),
                           Vector3f(1.0f, 1.1f, 0.9f));
    if (parent != nullptr)
        transform->SetParent(parent, false);
    return transform;
}

// The leaf of a chain whose root is at depth 0.
Transform* MakeChain(int depth)
{
    Transform* link = MakeNode(nullptr, 0);
    for (int level = 1; level <= depth; ++level)
        link = MakeNode(link, level);
    return link;
}

Transform* Chain(int depth)
{
    StartUp();
    static Transform* chains[16] = {};
    if (chains[depth] == nullptr)
        chains[depth] = MakeChain(depth);
    return chains[depth];
}

void BM_LocalToWorldCached(benchmark::State& state)
{
    Transform* leaf = Chain(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(leaf->GetLocalToWorldMatrix());
}
BENCHMARK(BM_LocalToWorldCached)->Arg(8)->Arg(10);

void BM_LocalToWorldRecomputed(benchmark::State& state)
{
    Transform* leaf = Chain(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        leaf->InvalidateCachedMatrices();
        benchmark::DoNotOptimize(leaf->GetLocalToWorldMatrix());
    }
}
BENCHMARK(BM_LocalToWorldRecomputed)->Arg(8)->Arg(10);

void BM_WorldPositionFromCachedMatrix(benchmark::State& state)
{
    Transform* leaf = Chain(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(leaf->GetLocalToWorldMatrix().GetPosition());
}
BENCHMARK(BM_WorldPositionFromCachedMatrix)->Arg(10);

void BM_WorldPositionWalk(benchmark::State& state)
{
    Transform* leaf = Chain(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(leaf->GetWorldPosition());
}
BENCHMARK(BM_WorldPositionWalk)->Arg(10);

// A root over 100 children of 99 children each: 10,000 nodes.
Transform* Subtree()
{
    StartUp();
    static Transform* root = nullptr;
    if (root == nullptr)
    {
        root = MakeNode(nullptr, 0);
        for (int child = 0; child < 100; ++child)
        {
            Transform* middle = MakeNode(root, child);
            for (int grandchild = 0; grandchild < 99; ++grandchild)
                MakeNode(middle, grandchild);
        }
    }
    return root;
}
constexpr int kSubtreeNodes = 10000;

void BM_MoveRootOfSubtree(benchmark::State& state)
{
    Transform* root = Subtree();
    float x = 0;
    for (auto _ : state)
        root->SetLocalPosition(Vector3f(x += 1.0f, 0, 0));
    state.SetItemsProcessed(state.iterations() * kSubtreeNodes);
}
BENCHMARK(BM_MoveRootOfSubtree);

void BM_InvalidateSubtree(benchmark::State& state)
{
    Transform* root = Subtree();
    for (auto _ : state)
        root->InvalidateCachedMatrices();
    state.SetItemsProcessed(state.iterations() * kSubtreeNodes);
}
BENCHMARK(BM_InvalidateSubtree);
} // namespace
