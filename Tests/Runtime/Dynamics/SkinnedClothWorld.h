/*
 * Gives each test a physics manager of its own and lets it step sheets of cloth frame by frame. A
 * test builds a mesh with Sheet, turns it into a character with MakeCharacter and then calls Frame
 * once per simulated frame. Frame runs the late updates, hands each cloth a fresh copy of its pose
 * and ends with the manager's cloth pass; results are read from those copies. The manager slot,
 * the clock pointer and the cloth scenes are shared by the whole process, so the destructor resets
 * them before the next fixture is built.
 */
#pragma once
// Skinned cloth tests: the physics manager in its slot, a clock the test
// sets, characters with a skinned mesh renderer and a cloth, and the
// skinned vertices the test hands the cloth in place of the renderer.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/ClothRenderer.h"
#include "Runtime/Dynamics/InteractiveCloth.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsKitCloth.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/SkinnedCloth.h"
#include "Runtime/Dynamics/SkinnedClothScenes.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/SkinnedMeshRenderer.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <vector>

class SteppedClock : public TimeManagerInterface
{
public:
    double GetCurTime() const override { return 0.0; }
    float GetDeltaTime() const override { return deltaTime; }
    int GetFrameCount() const override { return 0; }
    // A step of zero or less gives 0 instead of a division by zero; the default of 0.02 gives 50.
    float GetInvDeltaTime() const override { return deltaTime > 0.0f ? 1.0f / deltaTime : 0.0f; }

    float deltaTime = 0.02f;
};

// A character: the renderer's skinned output, as the cloth pass hands it,
// skinned again every frame from the pose the test sets.
struct Character
{
    GameObject* gameObject;
    SkinnedMeshRenderer* renderer;
    SkinnedCloth* cloth;
    // The input pose, at first the mesh's own vertices and normals.
    std::vector<Vector3f> skinnedPositions, skinnedNormals;
    // Empty until the first Skin, then overwritten with the pose at each call, so results of an
    // earlier frame must be copied out before the next one.
    std::vector<Vector3f> positions, normals;

    // Works on copies so that the pose itself stays as the test set it. The cloth gets raw
    // pointers into the two vectors, so they must keep their storage until the cloth pass has run.
    void Skin()
    {
        positions = skinnedPositions;
        normals = skinnedNormals;
        cloth->SetSkinnedVertices(reinterpret_cast<UInt8*>(positions.data()),
                                  reinterpret_cast<UInt8*>(normals.data()), nullptr, sizeof(Vector3f));
    }
};

class SkinnedClothWorld : public testing::Test
{
protected:
    // Runs once before the first fixture of the suite is constructed, because the constructor
    // already creates a PhysicsManager.
    static void SetUpTestSuite()
    {
        StartObjectModel<GameObject, Transform, PhysicsManager, PhysicMaterial, Mesh, Renderer,
                         SkinnedMeshRenderer, Cloth, SkinnedCloth, InteractiveCloth, ClothRenderer>();
    }

    explicit SkinnedClothWorld(int workerSlots = 4)
    {
        SetTimeManagerInterface(&clock);
        manager = NewObject<PhysicsManager>();
        manager->ResetToDefaults();
        // The manager sits in its slot before OnAfterLoad runs, so code reached from there can
        // find it through the slot.
        SetManagerInSlot(kPhysicsManagerSlot, manager);
        manager->OnAfterLoad(0);
        GetSkinnedClothScenes()->Reset(workerSlots);
    }

    // Characters go before the meshes they use, and both go while the manager still exists. The
    // slot is cleared before the manager is destroyed and the clock withdrawn before the member
    // dies, so neither global is left pointing at a dead object.
    ~SkinnedClothWorld() override
    {
        for (GameObject* gameObject : made)
            DestroyObjectLocked(gameObject);
        for (Mesh* mesh : meshes)
            DestroyObjectLocked(mesh);
        // Puts the slot count back to one, so that the count this test asked for does not carry
        // over.
        GetSkinnedClothScenes()->Reset(1);
        SetManagerInSlot(kPhysicsManagerSlot, nullptr);
        DestroyObjectLocked(manager);
        SetTimeManagerInterface(nullptr);
    }

    // Rows x columns simulated vertices in the x-y plane, facing +z, then
    // copies of the first row that only the renderer draws.
    Mesh* Sheet(int rows, int columns, float spacing = 0.1f)
    {
        std::vector<Vector3f> vertices;
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column)
                vertices.emplace_back(spacing * float(column), -spacing * float(row), 0.0f);
        // For 8 rows of 10 columns this adds 10 vertices to the 80 simulated ones. The triangles
        // below index 0 to 79, so the copies belong to no triangle.
        for (int column = 0; column < columns; ++column)
            vertices.push_back(vertices[std::size_t(column)]);
        std::vector<UInt32> triangles;
        for (int row = 0; row + 1 < rows; ++row)
            for (int column = 0; column + 1 < columns; ++column)
            {
                const UInt32 a = UInt32(row * columns + column);
                const UInt32 c = UInt32(columns);
                // Both triangles are wound to face +z, in line with the normals set below. With 10
                // columns the first quad becomes 0, 10, 1 and 1, 10, 11.
                triangles.insert(triangles.end(), {a, a + c, a + 1, a + 1, a + c, a + c + 1});
            }
        Mesh* mesh = NewObject<Mesh>();
        mesh->SetVertices(vertices.data(), vertices.size());
        const std::vector<Vector3f> normals(vertices.size(), Vector3f(0.0f, 0.0f, 1.0f));
        mesh->SetNormals(normals.data(), normals.size());
        mesh->SetIndicesUInt32(triangles.data(), triangles.size(), 0, false);
        mesh->RebuildCollisionTriangles();
        meshes.push_back(mesh);
        return mesh;
    }

    Character MakeCharacter(Mesh* mesh, const Vector3f& position = Vector3f::zero)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Character", {"Transform"});
        gameObject->QueryComponent<Transform>()->SetWorldPosition(position);
        AddComponentsByClassName(*gameObject, {"SkinnedMeshRenderer"});
        auto* renderer = gameObject->QueryComponent<SkinnedMeshRenderer>();
        renderer->SetMesh(mesh);
        // The cloth comes last, when the renderer beside it already has its mesh.
        AddComponentsByClassName(*gameObject, {"SkinnedCloth"});
        made.push_back(gameObject);
        return Character{gameObject,
                         renderer,
                         gameObject->QueryComponent<SkinnedCloth>(),
                         mesh->m_Vertices,
                         mesh->m_Normals,
                         {},
                         {}};
    }

    // The late update, then the end-of-frame cloth pass.
    void Frame(std::vector<Character>& characters)
    {
        // Each stage finishes for all characters before the next begins, and one manager call then
        // handles the cloths together.
        for (Character& character : characters)
            character.cloth->LateUpdate();
        for (Character& character : characters)
            character.Skin();
        manager->SyncAtFrameEnd();
    }

    SteppedClock clock;
    PhysicsManager* manager = nullptr;
    // The destructor destroys what is listed here. A test that destroys a character itself must
    // erase it from the list first, or it would be destroyed twice.
    std::vector<GameObject*> made;
    std::vector<Mesh*> meshes;
};
