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
}
} // namespace
} // namespace EndToEnd
