#include "Tests/EndToEnd/GameRun.h"

#include <gtest/gtest.h>

namespace EndToEnd
{
namespace
{
// A small terrain whose script gives it grass billboards and waving cube
// meshes as detail layers; the engine's Terrain script draws them through
// its detail renderer when the script renders the camera in batch mode
// (DetailGame.png, made by make_detail_game.py's game). The detail calls
// then answer the script.
TEST(Details, GrassAndDetailMeshesDrawAsTheReferenceImage)
{
    GameFolder folder("DetailGame");
    PinRendering(folder);
    const ChildProcessResult result = folder.Run({"-batchmode", "-logfile"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("Detail prototype not drawn"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Unsupported"), std::string::npos) << result.output;
    ExpectLikeReferenceImage(ReadPicture(folder.Root() / "Data" / "details.png"), "DetailGame.png");
    const std::vector<std::string> calls = {
        "detail grid 64 64 per patch 16 prototypes 2 mesh True",
        "detail layers all 0,1 left 0 corner ",
        "detail read 2x4 3 3 0 0",
        "detail clamped 255 0",
        "detail refused Trying to access out-of-bounds terrain detail information.",
        "detail resolution 100 0 gives 96 per patch 8",
        "detail lightmap 0",
        "detail disposed renderer refused",
    };
    EXPECT_EQ(LinesStartingWith(result.output, {"detail "}), calls) << result.output;
}

// The atlas packed on the loading thread belongs to the terrain asset, not
// to the scene the switch closes: the level wakes and plays on. The
// textures the asset makes there enter the instance-ID table only on the
// main thread.
TEST(Details, PreloadedAtlasOfTheSecondLevelSurvivesTheSwitch)
{
    GameFolder folder("AtlasLevelGame");
    const ChildProcessResult result = folder.Run({"-batchmode", "-logfile"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("The instance-ID table may only be changed on the main thread"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(LinesStartingWith(result.output, {"atlas "}),
              std::vector<std::string>{"atlas level 1 prototypes 1 texture Grass"})
        << result.output;
}
} // namespace
} // namespace EndToEnd
