#include "Tests/EndToEnd/GameRun.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace EndToEnd
{
namespace
{
// A 257-sample terrain of five splat layers, drawn by the engine's Terrain
// script through its renderer's three steps when a script renders the
// camera in batch mode: near patches by the splat passes, far ones by the
// base map (TerrainRenderGame.png, made by make_terrain_render_game.py's game).
// The splat layers then answer the script's calls.
TEST(TerrainRender, ATerrainOfFiveLayersDrawsAsTheReferenceImage)
{
    GameFolder folder("TerrainRenderGame");
    PinRendering(folder);
    const ChildProcessResult result = folder.Run({"-batchmode", "-logfile"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(LinesStartingWith(result.output, {"terrain render "}),
              std::vector<std::string>{"terrain render Hills 257 active 1"})
        << result.output;
    EXPECT_EQ(result.output.find("Terrain splat"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Unsupported"), std::string::npos) << result.output;
    ExpectLikeReferenceImage(ReadPicture(folder.Root() / "Data" / "terrain.png"), "TerrainRenderGame.png");
    // Then the splat calls: layers and weights read and written, a rectangle
    // outside the weights and a disposed renderer refused.
    const std::vector<std::string> splats = {
        "terrain splats 5 5 textures 2 resolutions 64 256 layer 2 Layer2 tile 24.00",
        "terrain weights 1x2x5 sum 1.00",
        "terrain written 1.00 0.00",
        "terrain refused Trying to access out-of-bounds terrain alphamap information.",
        "terrain disposed renderer refused",
        "terrain changed 16 textures 1",
    };
    EXPECT_EQ(LinesStartingWith(result.output, {"terrain splats", "terrain weights", "terrain written",
                                                "terrain refused", "terrain disposed", "terrain changed"}),
              splats);
}
// Pixels of the camera's clear colour: the sky seen through the ground.
int SkyPixels(const Picture& picture)
{
    int count = 0;
    for (std::size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
        count += std::abs(picture.rgb[i] - 128) < 16 && std::abs(picture.rgb[i + 1] - 179) < 16 &&
                 std::abs(picture.rgb[i + 2] - 230) < 16;
    return count;
}

// A finely and a coarsely drawn terrain fill the view across their border.
// Unlinked, the coarse side's long edges leave gaps open to the sky; linked,
// the fine side stitches to the coarse one, and the links hold after one of
// the terrains gets new heights and after it is disabled and enabled again.
TEST(TerrainRender, LinkedNeighboursCloseTheirBorderAcrossEditsAndReenabling)
{
    GameFolder folder("TerrainNeighborsGame");
    PinRendering(folder);
    const ChildProcessResult result = folder.Run({"-batchmode", "-logfile"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(LinesStartingWith(result.output, {"neighbors "}),
              std::vector<std::string>{"neighbors terrains 2"})
        << result.output;
    const fs::path data = folder.Root() / "Data";
    EXPECT_GT(SkyPixels(ReadPicture(data / "unlinked.png")), 20);
    EXPECT_EQ(SkyPixels(ReadPicture(data / "edited.png")), 0);
    EXPECT_EQ(SkyPixels(ReadPicture(data / "enabled.png")), 0);
}
} // namespace
} // namespace EndToEnd
