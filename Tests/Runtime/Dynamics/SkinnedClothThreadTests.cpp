// Four worker scenes stepped as parallel jobs give what stepping them one
// after another on the calling thread gives.
#include "Tests/Runtime/Dynamics/SkinnedClothWorld.h"

#include "Runtime/Threads/JobScheduler.h"

namespace
{
const int kCharacters = 8;
const int kFrames = 30;

class SkinnedClothThreads : public SkinnedClothWorld
{
protected:
    // Every character's output after each frame, its game object moving.
    std::vector<std::vector<Vector3f>> Run()
    {
        std::vector<Character> characters;
        for (int i = 0; i < kCharacters; ++i)
            characters.push_back(MakeCharacter(Sheet(8 + i, 10), Vector3f(float(i), 0.0f, 0.0f)));
        std::vector<std::vector<Vector3f>> outputs;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            for (int i = 0; i < kCharacters; ++i)
                characters[std::size_t(i)].gameObject->QueryComponent<Transform>()->SetWorldPosition(
                    Vector3f(float(i), 0.0f, 0.01f * float(frame * frame * (i + 1))));
            Frame(characters);
            for (const Character& character : characters)
                outputs.push_back(character.positions);
        }
        for (const Character& character : characters)
        {
            std::erase(made, character.gameObject);
            DestroyObjectLocked(character.gameObject);
        }
        return outputs;
    }
};

TEST_F(SkinnedClothThreads, ParallelWorkerScenesMatchTheSequentialStep)
{
    clock.deltaTime = 1.0f / 60.0f;
    ASSERT_EQ(GetJobScheduler(), nullptr);
    const auto sequential = Run();
    CreateJobScheduler();
    const auto parallel = Run();
    DestroyJobScheduler();
    ASSERT_EQ(parallel.size(), sequential.size());
    for (std::size_t i = 0; i < sequential.size(); ++i)
        ASSERT_EQ(parallel[i], sequential[i]) << i;
    // The cloths did move away from their skinned targets.
    EXPECT_NE(sequential.back(), MakeCharacter(Sheet(8 + kCharacters - 1, 10)).skinnedPositions);
}
} // namespace
