// Trees on a terrain asset, drawn by a game script's tree renderer, then by
// the engine's terrain script, through the camera's own render in batch mode.
#include "Tests/EndToEnd/GameRun.h"

#include <gtest/gtest.h>

using namespace EndToEnd;

// 300 pines near the camera are drawn as meshes of two materials, lit and
// bent by a wind zone, and 600 far ones as billboards showing the pine's
// imposter picture in their tints (TreeGame-forest.png). Without render
// textures there are no imposters, and nothing beyond the billboard
// distance is drawn (TreeGame-near.png). The script side of the tree
// classes reads back what it set. Then a terrain component draws the same
// forest on its ground (TreeGame-terrain.png), and setting the asset's tree
// list drops and adds trees.
TEST(Trees, NearTreesAreMeshesAndFarTreesBillboards)
{
    GameFolder folder("TreeGame");
    PinRendering(folder);
    const ChildProcessResult result = folder.Run({"-batchmode", "-logfile"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("Unable to find"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("couldn't be"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("must use"), std::string::npos) << result.output;
    const std::vector<std::string> scripted = {
        "trees 900 kinds 1 bend 1",    "wind mode 5 radius 0 main 40", "trees lightmap 300", "trees kept 10",
        "trees added 11 last at 0.98",
    };
    EXPECT_EQ(LinesStartingWith(result.output, {"trees ", "wind "}), scripted);
    ExpectLikeReferenceImage(ReadPicture(folder.Root() / "Data" / "forest.png"), "TreeGame-forest.png");
    ExpectLikeReferenceImage(ReadPicture(folder.Root() / "Data" / "near.png"), "TreeGame-near.png");
    ExpectLikeReferenceImage(ReadPicture(folder.Root() / "Data" / "terrain.png"), "TreeGame-terrain.png");
}
