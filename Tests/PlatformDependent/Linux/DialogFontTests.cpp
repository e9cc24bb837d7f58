// The dialogs' text: UTF-8 drawn by code point, and a cell's text cut at
// the cell's right edge so that it never runs into the next column.
#include "PlatformDependent/Linux/DialogFont.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace
{
constexpr int kTextX = 10;

struct Ink
{
    int left = INT_MAX;
    int right = -1;
    friend bool operator==(const Ink&, const Ink&) = default;
};

// The columns that the text inks, drawn black on white at kTextX.
Ink InkOf(const DialogFont& font, const std::string& text, int width = INT_MAX)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 400, 40, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(surface, nullptr, 0xFFFFFFFF);
    font.Draw(surface, kTextX, 5, text, 0x000000, width);
    Ink ink;
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x)
        {
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                                              y * surface->pitch);
            if (row[x] != 0xFFFFFFFF)
            {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
        }
    SDL_FreeSurface(surface);
    return ink;
}

class DialogFontTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(font.Load(14)) << "no sans-serif face"; }

    DialogFont font;
};

// "é" is one glyph as wide as "e", not the two of its bytes ("Ã©"); a
// text that is not UTF-8 is taken as Latin-1, whose "\xE9" is "é" too.
TEST_F(DialogFontTest, TextIsDrawnByCodePoint)
{
    const Ink plain = InkOf(font, "Saute");
    const Ink accented = InkOf(font, "Saut\xC3\xA9");
    EXPECT_EQ(accented.left, plain.left);
    EXPECT_NEAR(accented.right, plain.right, 1);
    EXPECT_EQ(InkOf(font, "Saut\xE9"), accented);
    // Beyond U+FFFF too: one glyph (or the face's missing-glyph box) per
    // code point, not four.
    EXPECT_LT(InkOf(font, "\xF0\x9F\x98\x80").right - kTextX, InkOf(font, "\xC3\xA9\xC3\xA9").right - kTextX);
}

TEST_F(DialogFontTest, NothingIsDrawnRightOfTheCell)
{
    const std::string label = "joystick 9 button 19";
    ASSERT_GT(InkOf(font, label).right, kTextX + 60);
    for (const int width : {20, 45, 60})
    {
        const Ink ink = InkOf(font, label, width);
        EXPECT_LT(ink.right, kTextX + width) << width;
        EXPECT_GE(ink.right, kTextX + width - 8) << width;
    }
}
} // namespace
