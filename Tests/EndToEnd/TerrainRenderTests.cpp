#include "Tests/EndToEnd/GameRun.h"

#include <gtest/gtest.h>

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
} // namespace
} // namespace EndToEnd
