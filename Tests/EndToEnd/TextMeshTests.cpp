// Text meshes in the real player: two text meshes in the built-in font, drawn
// by their mesh renderers with the font's material, and a screen text that
// falls back to the same font, rendered from a script in batch mode.
#include "Tests/EndToEnd/GameRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace EndToEnd;

// Pixels of the picture's rectangle (rows from the top) brighter than the
// background in every channel.
int BrightPixels(const Picture& picture, unsigned left, unsigned top, unsigned right, unsigned bottom)
{
    int count = 0;
    for (unsigned y = top; y < bottom; ++y)
    {
        for (unsigned x = left; x < right; ++x)
        {
            const unsigned char* pixel = picture.At(x, y);
            count += pixel[0] > 200 && pixel[1] > 200 && pixel[2] > 200;
        }
    }
    return count;
}

// The scene (TextMeshGame.json): a centred two-line title anchored at its
// middle, a label anchored at its upper left whose text a script changes, and
// a pixel-correct screen text at the top left, all without a font of their
// own. The frame matches the reference image judged right (TextMeshGame.png);
// the log shows the built-in font found by the text mesh and by scripts, the
// label's mesh widened by its new text, and the setters laying the text out
// again only when their value changes: the imported font's report of a size
// override comes once, after the first change of the size.
TEST(TextMesh, TextMeshesInTheBuiltinFontDrawAsTheReferenceImage)
{
    GameFolder folder("TextMeshGame");
    PinRendering(folder);
    const ChildProcessResult result = folder.Run({"-batchmode", "-logfile"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("Couldn't load default font"), std::string::npos) << result.output;
    const char* kOverride = "Font size and style overrides are only supported for dynamic fonts.";
    // The override is reported for each character laid out: one run of reports.
    std::vector<std::string> lines = LinesStartingWith(result.output, {"textmesh ", kOverride});
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"textmesh font Arial builtin True has A True material True",
                                        "textmesh text Changed by a script size 0 style 0",
                                        "textmesh wider True", "textmesh same size and style", kOverride,
                                        "textmesh size 20", "textmesh size again, font Arial"}))
        << result.output;

    const Picture picture = ReadPicture(folder.Root() / "Data" / "shot.png");
    ASSERT_EQ(picture.width, 640u);
    ExpectLikeReferenceImage(picture, "TextMeshGame.png");
    // White glyphs over the dark blue clear colour where each text lies.
    EXPECT_GT(BrightPixels(picture, 90, 100, 550, 215), 300);
    EXPECT_GT(BrightPixels(picture, 40, 320, 460, 370), 200);
    EXPECT_GT(BrightPixels(picture, 0, 0, 250, 30), 100);
}
} // namespace
