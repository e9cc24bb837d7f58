/*
 * Checks helpers that split, join, compare and rewrite path text. Nearly all tests run a table of
 * inputs, with the failing row named in the message. The tables lean on the edges where such
 * helpers differ: empty text, leading, trailing and doubled separators, and dots in odd places.
 */
#include "Runtime/Utilities/PathNameUtility.h"

#include <gtest/gtest.h>

namespace
{
// One row per path: what each component helper makes of it.
struct ComponentCase
{
    const char* path;
    // What follows the last '/', or the whole path without one; empty after a trailing '/'.
    const char* leaf;
    // What precedes the last '/', so "/a" and "file" both give an empty parent.
    const char* parent;
    // What follows the last dot of the leaf, without the dot. A dot in a directory name does not
    // count, as in "dir.d/file".
    const char* extension;
    // The path without its extension and the dot before it. A lone trailing dot goes too, so ".."
    // becomes ".".
    const char* stripped;
    // Cut at the first '/' only, so a doubled one leaves a slash in front; empty when there is
    // none.
    const char* afterFirstSlash;
};

const ComponentCase kComponentCases[] = {
    {"a/b/c", "c", "a/b", "", "a/b/c", "b/c"},
    {"a/b/", "", "a/b", "", "a/b/", "b/"},
    {"/a", "a", "", "", "/a", "a"},
    {"/", "", "", "", "/", ""},
    {"", "", "", "", "", ""},
    {"file", "file", "", "", "file", ""},
    {"x.tar.gz", "x.tar.gz", "", "gz", "x.tar", ""},
    {"dir.d/file", "file", "dir.d", "", "dir.d/file", "file"},
    {"dir/.hidden", ".hidden", "dir", "hidden", "dir/", ".hidden"},
    {"dir/file.", "file.", "dir", "", "dir/file", "file."},
    {"a//b.c", "b.c", "a/", "c", "a//b", "/b.c"},
    {".", ".", "", "", "", ""},
    {"..", "..", "", "", ".", ""},
};

TEST(PathNameUtility, Components)
{
    for (const ComponentCase& c : kComponentCases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetPathLeafName(c.path), c.leaf);
        EXPECT_EQ(GetParentPath(c.path), c.parent);
        EXPECT_EQ(GetPathExtension(c.path), c.extension);
        EXPECT_EQ(StripPathExtension(c.path), c.stripped);
        EXPECT_EQ(GetPathAfterFirstSlash(c.path), c.afterFirstSlash);
    }
}

TEST(PathNameUtility, AddPathExtension)
{
    // The dot comes with the extension: an empty extension adds none, while an empty path still
    // gets one.
    EXPECT_EQ(AddPathExtension("a/b", "png"), "a/b.png");
    EXPECT_EQ(AddPathExtension("a/b", ""), "a/b");
    EXPECT_EQ(AddPathExtension("", "png"), ".png");
}

TEST(PathNameUtility, JoinNeverDoublesNorDropsTheSeparator)
{
    struct Case
    {
        const char* first;
        const char* second;
        const char* joined;
    };
    // Where both sides have a separator at the joint, just one is dropped: "a//" and "//b" keep
    // three of four. When either side is empty, the other comes back unchanged.
    const Case cases[] = {
        {"", "b", "b"},          {"a", "", "a"},     {"", "", ""},      {"a/", "/b", "a/b"},
        {"a/", "b", "a/b"},      {"a", "/b", "a/b"}, {"a", "b", "a/b"}, {"/", "/", "/"},
        {"a//", "//b", "a///b"}, {"/", "b", "/b"},   {"", "/b", "/b"},  {"a/", "", "a/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinPathNames(c.first, c.second), c.joined)
            << '"' << c.first << "\" + \"" << c.second << '"';
    // The same rule holds for any separator character.
    EXPECT_EQ(JoinWithSeparator("a.", ".b", '.'), "a.b");
    EXPECT_EQ(JoinWithSeparator("a", "b", ':'), "a:b");
}

TEST(PathNameUtility, IsPathUnderDirectory)
{
    struct Case
    {
        const char* path;
        const char* directory;
        bool under;
    };
    // Letter case is ignored, and after the directory's text the path must end or go on with '/'.
    // That rules out "AssetsX/a", and also "Assets/X" under "Assets/", where the next character is
    // 'X'. An empty directory holds every path.
    const Case cases[] = {
        {"Assets/X", "assets", true},
        {"Assets/X", "Assets/", false}, // a trailing '/' matches only the same path
        {"Assets/", "Assets/", true},
        {"Assets", "ASSETS", true},
        {"AssetsX/a", "Assets", false},
        {"As", "Assets", false},
        {"anything", "", true},
        {"", "", true},
        {"", "a", false},
        {"a/b/c", "A/B", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPathUnderDirectory(c.path, c.directory), c.under) << c.path << " under " << c.directory;
}

TEST(PathNameUtility, Separators)
{
    // Each backslash turns into one slash, so the doubled one stays doubled.
    std::string path = "a\\b\\\\c/d";
    ConvertBackslashesToSlashes(path);
    EXPECT_EQ(path, "a/b//c/d");
    // An array and not a pointer to the literal, because this overload writes into the buffer.
    char buffer[] = "\\x\\y";
    ConvertBackslashesToSlashes(buffer);
    EXPECT_STREQ(buffer, "/x/y");
    // A backslash is an ordinary file name character on Linux, so normalizing leaves it alone.
    std::string unchanged = "a\\b/c";
    NormalizePathSeparators(unchanged);
    EXPECT_EQ(unchanged, "a\\b/c");
}

TEST(PathNameUtility, HasNoHiddenComponent)
{
    struct Case
    {
        const char* path;
        bool visible;
    };
    // A component is hidden when it starts with a dot; dots further in, as in "a./b", do not
    // count. The empty path is not visible, yet an empty component, as in "/a", hides nothing.
    const Case cases[] = {
        {"", false},   {".git", false}, {"a/.b", false},  {"a/b/.", false}, {"a.b/c.d", true},
        {"a/b", true}, {"/a", true},    {"a//.b", false}, {"a./b", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasNoHiddenComponent(c.path), c.visible) << c.path;
}

TEST(PathNameUtility, StripLeadingSlash)
{
    // A slash is removed only when something other than a slash follows, so "//a" and "/" stay as
    // they are.
    EXPECT_EQ(StripLeadingSlash("/a"), "a");
    EXPECT_EQ(StripLeadingSlash("/a/b"), "a/b");
    EXPECT_EQ(StripLeadingSlash("//a"), "//a");
    EXPECT_EQ(StripLeadingSlash("/"), "/");
    EXPECT_EQ(StripLeadingSlash(""), "");
    EXPECT_EQ(StripLeadingSlash("a/"), "a/");
}
} // namespace
