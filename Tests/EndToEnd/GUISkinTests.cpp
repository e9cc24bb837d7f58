#include "Tests/EndToEnd/GameRun.h"

#include <gtest/gtest.h>

namespace EndToEnd
{
namespace
{
// Skins are script objects: a stored skin that a script's field names loads
// with its styles and custom styles, tests true and becomes GUI.skin; the
// game skin of the built-in resources is the default skin and fills the
// first skin slot, the only one the player fills; a style without a font
// measures in the font of the skin in use. OnGUI draws a box in each
// skin and one in the stored skin's custom style, each in its own style's
// background colour.
TEST(GUISkins, StoredSkinsLoadAsScriptObjectsAndDrawWithTheirStyles)
{
    GameFolder folder("GUISkinGame");
    const ChildProcessResult result = RunRenderingInAWindow(folder);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(LinesStartingWith(result.output, {"skin: "}),
              (std::vector<std::string>{"skin: stored StoredSkin, box storedbox, custom 1 marker",
                                        "skin: game skin GameSkin, box gamebox",
                                        "skin: slots skin none none none none",
                                        "skin: font Grid, widths 4 and 44"}))
        << result.output;
    const Picture picture = ReadPicture(folder.Root() / "Data" / "skin.png");
    struct Probe
    {
        unsigned x;
        int channel;
    };
    for (const Probe& probe : {Probe{50, 1}, Probe{160, 0}, Probe{270, 2}})
    {
        const unsigned char* pixel = picture.At(probe.x, 120);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(pixel[channel], channel == probe.channel ? 255 : 0, 3)
                << "x " << probe.x << " channel " << channel;
    }
}
} // namespace
} // namespace EndToEnd
