#pragma once
// The platform's font system as dynamic fonts need it, over FreeType and
// fontconfig: a font found by family name among the installed fonts and the
// font files this process activated from memory, fallback to another
// installed font for a character a font lacks, and one character drawn as
// 8-bit coverage. Main thread only.

#include "Runtime/Serialize/SerializeTypes.h"

#include <memory>
#include <string>
#include <vector>

// A face, shared by every font that found it; it outlives its activation.
struct PlatformFont;
using PlatformFontRef = std::shared_ptr<PlatformFont>;

// An embedded font file made findable by its family name while it lives.
struct ActivatedFontFile
{
    explicit ActivatedFontFile(PlatformFontRef activated);
    ActivatedFontFile(const ActivatedFontFile&) = delete;
    ActivatedFontFile& operator=(const ActivatedFontFile&) = delete;
    ~ActivatedFontFile();

    const PlatformFontRef font;
};
using ActivatedFontRef = std::shared_ptr<ActivatedFontFile>;

// Null when no activated or installed font has the family name (case does
// not matter; fontconfig's metric aliases count, its fallbacks do not).
PlatformFontRef FindPlatformFont(const std::string& family);
// 0 with the file, else a FreeType error code. The bytes are copied.
int ActivatePlatformFont(const std::vector<char>& bytes, ActivatedFontRef& activated);

// One character's ink box in whole pixels, its top-left corner relative to
// the pen (rightward, and upward from the baseline), the advance and the
// coverage rows from the top, pitch bytes apart.
struct PlatformGlyph
{
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    float advance = 0;
    const UInt8* coverage = nullptr;
    int pitch = 0;
};

// No font can show the character: no image, and nothing to report.
constexpr int kNoGlyphStatus = -1;
// The glyph's outline spans more than the largest side: it is not drawn.
constexpr int kGlyphTooLargeStatus = -2;
// The largest side of a dynamic font's texture, and so of a glyph drawn.
constexpr int kLargestGlyphSide = 8192;

class GlyphRasterizer
{
public:
    virtual ~GlyphRasterizer() = default;
    // 0 with the glyph (valid until the next call), else a status. A font
    // that lacks the character, or none, gives way to the fallback's font.
    virtual int Rasterize(PlatformFont* font, UInt16 code, int pixelSize, bool bold, bool italic,
                          PlatformGlyph& glyph) = 0;
};

// FreeType's unless another one is installed.
GlyphRasterizer& GetGlyphRasterizer();
// Null restores FreeType's; the caller keeps ownership.
void SetGlyphRasterizer(GlyphRasterizer* rasterizer);
