// Dynamic fonts in the real player: a game whose font file is embedded in
// its font asset draws GUI labels with it.
#include "Tests/EndToEnd/GameRun.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace EndToEnd;

// With no installed font at all (fontconfig given an empty configuration),
// only the embedded DejaVu Sans can draw: "Hello" at the font's 16 pixels
// and at 32 in a style of its own, in a window 320 by 240, equals the
// reference image (DynamicFontGame.png). Names set by the script rebuild the
// font: the first is unknown, the second is the embedded file's family.
TEST(DynamicFont, AnEmbeddedFontDrawsGUILabelsAsTheReferenceImage)
{
    GameFolder folder("DynamicFontGame");
    const fs::path noFonts = folder.Root() / "no-fonts.conf";
    std::ofstream(noFonts) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    folder.SetEnvironment("FONTCONFIG_FILE=" + noFonts.string());
    const ChildProcessResult result = RunRenderingInAWindow(folder);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(
        LinesStartingWith(result.output, {"dynfont: "}),
        (std::vector<std::string>{"dynfont: names Mivra No Such Family,DejaVu Sans, tab False, H True"}))
        << result.output;
    EXPECT_EQ(result.output.find("OS Error code"), std::string::npos) << result.output;
    const Picture picture = ReadPicture(folder.Root() / "Data" / "shot.png");
    ExpectLikeReferenceImage(picture, "DynamicFontGame.png");
    // The large label's ink in its own colour, inside its rectangle.
    int inked = 0;
    for (unsigned y = 60; y < 120; ++y)
    {
        for (unsigned x = 20; x < 300; ++x)
            inked += picture.At(x, y)[0] > 240 && picture.At(x, y)[2] < 80;
    }
    EXPECT_GT(inked, 100);
}
