// A level added to a running one with lightmaps of its own: its terrains'
// lightmap indices move past the running scene's lightmaps.
#include "Tests/EndToEnd/GameRun.h"

#include <gtest/gtest.h>

using namespace EndToEnd;

// Two lightmaps run, the added level brings one: its lightmapped terrain goes
// from index 1 to 3, the one without lightmap stays at -1.
TEST(TerrainLightmap, AnAddedLevelsTerrainsShiftTheirLightmapIndex)
{
    GameFolder folder("TerrainLightmapGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> expected = {"terrain Lit lightmap 3", "terrain Unlit lightmap -1"};
    EXPECT_EQ(LinesStartingWith(result.output, {"terrain "}), expected) << result.output;
}
