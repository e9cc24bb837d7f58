#pragma once
// The object model started with game objects and transforms, a component
// that records the OnTransformChanged messages it hears, and a fixture that
// builds small hierarchies and destroys whatever a test left alive.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Tests/Runtime/Math/MathTestUtilities.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace transformtest
{
// What a listener heard: the name of its game object and the flags.
struct Change
{
    std::string name;
    int flags;
    friend bool operator==(const Change&, const Change&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Change& change)
{
    return os << change.name << ":" << change.flags;
}

class TransformListener : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(TransformListener, Component, 190)
    TransformListener(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    ~TransformListener() override;

    void OnTransformChanged(int flags);
    static void InitializeClass();

    std::string label;
    // Runs after the change is recorded.
    std::function<void()> onChange;
};

// Every change heard since the last call, in order.
std::vector<Change> TakeChanges();
// Labels of the listeners destroyed since the last call, in order.
std::vector<std::string> TakeDestroyed();

// The object model with these classes, once per process.
void StartTransformModel();

class TransformTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An active game object with a transform at the identity pose, a
    // listener unless told otherwise, below the parent when one is given.
    Transform* Make(const char* name, Transform* parent = nullptr, bool listening = true);
    // A chain of the given length below the parent, every link named alike;
    // returns the last link.
    Transform* MakeChain(Transform* parent, int length, const char* name, bool listening);
    static void Destroy(Transform* transform);
    static std::vector<Transform*> Children(const Transform& transform);

private:
    std::vector<int> m_GameObjectIDs;
};
} // namespace transformtest
