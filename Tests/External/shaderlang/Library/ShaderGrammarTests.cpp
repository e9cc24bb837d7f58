/*
 * Runs shader texts through ParseShaderText and checks the shader it builds and the errors it
 * reports. Parse supplies the default device kind, and ParseAndDump turns shader and errors into
 * one text that can be compared with a stored file. The folder tests take their texts from
 * MIVRA_SHADER_TEXTS; the others build a text in place and look at single fields. A parse adds to
 * the ShaderErrors object its test hands in, so a test that parses twice with one object sees the
 * entries of both.
 */
#include "External/shaderlang/Library/ParseShaderText.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Tests/External/shaderlang/Library/ParsedShaderDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
using namespace ShaderLang;
namespace fs = std::filesystem;

// Kind 0 keeps sub-programs whose platform list has the word opengl, as the first rows of
// kDeviceCases show.
const int kOpenGLDevice = 0;

// Binary mode keeps line breaks as stored, which both line counting and the byte-for-byte dump
// comparison rely on. A file that cannot be opened reads as an empty string, so a missing dump
// shows up as a mismatch instead of an exception.
std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::unique_ptr<ParserShader> Parse(const std::string& text, ShaderErrors& errors,
                                    int deviceKind = kOpenGLDevice)
{
    return ParseShaderText(text.data(), text.size(), deviceKind, errors);
}

// The errors are dumped along with the shader, so a text that fails to parse has an expected dump
// as well.
std::string ParseAndDump(const std::string& text)
{
    ShaderErrors errors;
    const auto shader = Parse(text, errors);
    return DumpParsedShader(shader.get(), errors);
}

// Each text in the folder parses to the records its ".dump" file holds.
// MIVRA_WRITE_SHADER_DUMPS=1 rewrites the files from the parser instead.
TEST(ShaderGrammar, EachFormParsesToItsExpectedRecords)
{
    // Only the presence of the variable counts; setting it to 0 also rewrites the files.
    const bool write = std::getenv("MIVRA_WRITE_SHADER_DUMPS") != nullptr;
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(MIVRA_SHADER_TEXTS))
    {
        if (entry.path().extension() != ".shader")
            continue;
        ++count;
        fs::path dumpPath = entry.path();
        dumpPath.replace_extension(".dump");
        const std::string dump = ParseAndDump(ReadFile(entry.path()));
        // The temporary stream is closed at the end of this statement, so the comparison below
        // reads the complete new file. In write mode that comparison checks no more than that the
        // write worked.
        if (write)
            std::ofstream(dumpPath, std::ios::binary) << dump;
        EXPECT_EQ(dump, ReadFile(dumpPath)) << entry.path().filename();
    }
    // An empty folder would let the loop pass without checking anything; at least 11 texts must
    // have been seen.
    EXPECT_GT(count, 10);
}

TEST(ShaderGrammar, BuiltInErrorShaderParses)
{
    const std::string text = ReadFile(fs::path(MIVRA_SHADER_TEXTS) / "ErrorShader.shader");
    ShaderErrors errors;
    const auto shader = Parse(text, errors);
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(errors.GetEntries().empty());
    EXPECT_EQ(shader->name, "Default");
    ASSERT_EQ(shader->subShaders.size(), 1u);
    const ParserSubShader& subShader = *shader->subShaders[0];
    // Tag names and values are both stored as table IDs, so the expected map is built through the
    // same lookup, which ignores case.
    EXPECT_EQ(*subShader.tags, (ShaderTagMap{{GetShaderTagID("ForceSupported"), GetShaderTagID("True")}}));
    ASSERT_EQ(subShader.passes.size(), 1u);
    ASSERT_EQ(subShader.passes[0]->kind, kPassNormal);
    // The pass list also holds grab passes and the cast is unchecked, hence the assertion on the
    // kind just before it.
    const auto& pass = static_cast<const ParserPass&>(*subShader.passes[0]);
    ASSERT_EQ(pass.stages.size(), 1u);
    const ParserTextureStage& stage = pass.stages[0];
    // The stage stores the index of the property name, so the name is registered here to get the
    // same index.
    FastPropertyName dummy;
    dummy.Init("_Dummy");
    EXPECT_EQ(stage.texture, dummy.index);
    EXPECT_TRUE(stage.hasConstantColor);
    const float expected[4] = {1, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
    {
        // Each colour component is either a number or a reference to a property; constant has a
        // meaning only when isProperty is false.
        EXPECT_FALSE(stage.constantColor.components[i].isProperty);
        EXPECT_EQ(stage.constantColor.components[i].constant, expected[i]);
    }
    EXPECT_EQ(stage.colorCombiner, 0x01020000u);
    EXPECT_EQ(stage.alphaCombiner, 0x01020000u);
}

struct SyntaxErrorCase
{
    const char* text;
    int line;
};

class ShaderSyntaxError : public testing::TestWithParam<SyntaxErrorCase>
{
};

TEST_P(ShaderSyntaxError, FailsWithOneErrorAtItsLine)
{
    ShaderErrors errors;
    EXPECT_EQ(Parse(GetParam().text, errors), nullptr);
    // Stops the test before begin() is dereferenced on an empty collection, and prints the entries
    // that were found.
    ASSERT_EQ(errors.GetEntries().size(), 1u) << DumpParsedShader(nullptr, errors);
    const ShaderErrors::Entry& entry = *errors.GetEntries().begin();
    EXPECT_EQ(entry.message, "Parse error: syntax error");
    EXPECT_EQ(entry.line, GetParam().line);
    EXPECT_FALSE(entry.warning);
    EXPECT_FALSE(entry.platform);
}

const SyntaxErrorCase kSyntaxErrors[] = {
    {"Shader \"s\" {\n SubShader {\n Pass { }\n Tags { \"A\" = \"B\" }\n }\n}", 5},
    {"Shader \"s\" {\n SubShader { Pass {\n SetTexture [_A]\n ZWrite Off } }\n}", 4},
    {"Shader \"s\" {\n Properties {\n _T (\"t\", 2D) = \"white\"\n _C (\"c\", Color) = (1,1,1,1)\n }\n}", 4},
    {"Shader \"s\" {\n SubShader {\n Pas { }\n }\n}", 3},
    {"Shader \"s\" {\n SubShader { }\n}", 2},
    {"Shader \"s\" {\n SubShader { Pass { Blend One } }\n}", 2},
    {"Shader \"s\" {\n Properties { _F (\"f\", Float) = ([_X], 1, 1) }\n}", 2},
    {"Shader \"s\" {\n SubShader { Pass { SetTexture [_A] { combine texture lerp (one - texture) previous } "
     "} }\n}",
     2},
    {"Shader \"s\" {\n SubShader { Pass { Program \"vp\" { SubProgram { SetTexture [_T] 2D Float 0 [_X] } } "
     "} }\n}",
     2},
    {"Shader \"s\" { }\nShader \"t\" { }", 2},
    {"Shader \"s\" {\n\n", 3},
    {"\n#LINE 50\nShader \"s\" {\n Pas", 51},
    {"Shader \"a\nb\nc\" {\n SubShader { Pass { } } Pas", 4},
    {"Shader \"s\" { /* one\n /* two\n */ three\n */ SubShader {\n Pass { } } ; }", 5},
    {"Shader \"s\" { Fallback \"x\", 1, 2 }", 1},
};
INSTANTIATE_TEST_SUITE_P(Texts, ShaderSyntaxError, testing::ValuesIn(kSyntaxErrors));

// Wraps one sub-shader in depth categories; depth 2 gives Shader "deep"
// {Category{Category{SubShader{Pass{}}}}}.
std::string NestedCategories(int depth)
{
    std::string text = "Shader \"deep\" {";
    for (int i = 0; i < depth; ++i)
        text += "Category{";
    text += "SubShader{Pass{}}";
    text += std::string(depth, '}');
    return text + "}";
}

TEST(ShaderGrammar, DeepNestingParsesUntilTheStacksAreExhausted)
{
    ShaderErrors errors;
    const auto deep = Parse(NestedCategories(500), errors);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->subShaders.size(), 1u);
    EXPECT_TRUE(errors.GetEntries().empty());

    // Each open category takes room on the parser's stacks until its brace closes, so this depth
    // must end in an error entry and a null result, not in a crash. The errors object was still
    // empty, so its one entry comes from this parse.
    EXPECT_EQ(Parse(NestedCategories(10001), errors), nullptr);
    ASSERT_EQ(errors.GetEntries().size(), 1u);
    EXPECT_EQ(errors.GetEntries().begin()->message, "Parse error: memory exhausted");
    EXPECT_FALSE(errors.GetEntries().begin()->warning);
}

// Under LeakSanitizer this also shows that failed parses free what they built.
TEST(ShaderGrammar, EveryPrefixOfEveryTextFailsOrParsesCleanly)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(MIVRA_SHADER_TEXTS))
    {
        if (entry.path().extension() != ".shader")
            continue;
        const std::string text = ReadFile(entry.path());
        // The full length is left out because the dump test already parses each whole text.
        for (std::size_t length = 0; length < text.size(); ++length)
        {
            ShaderErrors errors;
            // The buffer goes on after the cut, so the parser has to take the end from the length
            // and not from a terminator.
            const auto shader = ParseShaderText(text.data(), length, kOpenGLDevice, errors);
            // Some prefixes are complete shaders, such as one that lacks only a final line break,
            // so a result is allowed. A null result without an error is not, since the caller
            // could not tell what went wrong.
            if (!shader)
            {
                EXPECT_TRUE(errors.HasErrors()) << entry.path().filename() << " cut at " << length;
            }
        }
    }
}

struct DeviceCase
{
    int deviceKind;
    const char* platforms;
    bool used;
};

class SubProgramSelection : public testing::TestWithParam<DeviceCase>
{
};

TEST_P(SubProgramSelection, KeepsTheVariantsOfTheDevice)
{
    const std::string text = std::string("Shader \"s\" { SubShader { Pass { Program \"vp\" { SubProgram \"") +
                             GetParam().platforms + "\" { \"text\" } } } } }";
    ShaderErrors errors;
    const auto shader = Parse(text, errors, GetParam().deviceKind);
    ASSERT_NE(shader, nullptr);
    const auto& pass = static_cast<const ParserPass&>(*shader->subShaders[0]->passes[0]);
    // A program whose variants are all left out still exists, with an empty list, so code after
    // the parse can tell it from a program that was not written.
    ASSERT_NE(pass.programs[kProgramVertex], nullptr);
    EXPECT_EQ(pass.programs[kProgramVertex]->size(), GetParam().used ? 1u : 0u);
}

// The platform text is a list of words separated by blanks, and case matters: kind 0 takes "d3d9
// opengl " but refuses "OpenGL". Kinds 4 and 42 keep the variant even for words like anything and
// none. Kind 8 takes gles but not opengl.
const DeviceCase kDeviceCases[] = {
    {0, "d3d9 ", false},   {0, "d3d9 opengl ", true}, {0, "OpenGL", false}, {1, "d3d9", true},
    {1, "d3d11", false},   {2, "d3d11", true},        {3, "ps3", true},     {3, "opengl", false},
    {4, "anything", true}, {5, "opengl", false},      {6, "xbox360", true}, {7, "", true},
    {8, "gles", true},     {8, "opengl", false},      {42, "none", true},
};
INSTANTIATE_TEST_SUITE_P(Kinds, SubProgramSelection, testing::ValuesIn(kDeviceCases));

TEST(ShaderGrammar, LastShaderNameOutlivesAFailedParse)
{
    ShaderErrors errors;
    EXPECT_EQ(Parse("Shader \"Broken/One\" { Pas }", errors), nullptr);
    // The name was read before Pas broke the parse. The text was a temporary that is gone by now,
    // so the name has to be held as a copy.
    EXPECT_EQ(GetLastShaderName(), "Broken/One");
    EXPECT_EQ(Parse("Pass", errors), nullptr);
    // This text fails before any name is read, so the empty result shows that a new parse drops
    // the name of the one before.
    EXPECT_EQ(GetLastShaderName(), "");
}

TEST(ShaderGrammar, WholeNumbersSaturateToTheIntRange)
{
    ShaderErrors errors;
    const auto shader =
        Parse("Shader \"s\" { SubShader { LOD 99999999999 Pass { LOD -99999999999 } } }", errors);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->subShaders[0]->lod, 2147483647);
    // The lowest int is written as a subtraction because 2147483648 does not fit an int before the
    // minus sign is applied.
    EXPECT_EQ(static_cast<const ParserPass&>(*shader->subShaders[0]->passes[0]).state.lod, -2147483647 - 1);
}

// Thousands of inherited tags must not be copied into thousands of passes.
TEST(ShaderGrammar, PassesShareTheTagsTheyInherit)
{
    ShaderErrors errors;
    const auto shader =
        Parse("Shader \"s\" { SubShader { Tags { A = B C = D } Pass { } Pass { Tags { A = X } } "
              "Pass { Tags { E = F } } } }",
              errors);
    ASSERT_NE(shader, nullptr);
    const ParserSubShader& subShader = *shader->subShaders[0];
    const auto& tagsOf = [&](int pass)
    { return static_cast<const ParserPass&>(*subShader.passes[pass]).state.tags; };
    // Comparing addresses shows sharing, where equal contents would not. The second pass sets only
    // A, a key the sub-shader already has, and still shares its map. The third adds E and so needs
    // its own map of 2 + 1 = 3 entries, while the shared one must stay at 2.
    EXPECT_EQ(tagsOf(0).get(), subShader.tags.get());
    EXPECT_EQ(tagsOf(1).get(), subShader.tags.get());
    EXPECT_EQ(tagsOf(2)->size(), 3u);
    EXPECT_EQ(subShader.tags->size(), 2u);
}

TEST(ShaderGrammar, DirectiveErrorsKeepTheParsedShader)
{
    ShaderErrors errors;
    const auto shader = Parse("Shader \"s\" {\n#error broken\n SubShader { Pass { } }\n}", errors);
    // The #error directive adds an entry without stopping the grammar, so a non-null shader does
    // not mean a text without errors; callers have to ask HasErrors as well.
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(errors.HasErrors());
    EXPECT_EQ(shader->subShaders.size(), 1u);
}

// A sub-shader keeps its first 16 grab passes, with one warning for the
// rest; the next sub-shader counts afresh.
TEST(ShaderGrammar, GrabPassesPerSubShaderAreBounded)
{
    std::string many;
    for (int i = 0; i < 1000; ++i)
        many += "GrabPass { } Pass { }\n";
    ShaderErrors errors;
    const auto shader =
        Parse("Shader \"s\" { SubShader {\n" + many + "} SubShader { GrabPass { } Pass { } } }", errors);
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(shader->subShaders.size(), 2u);
    const auto grabs = [&](int subShader)
    {
        const auto& passes = shader->subShaders[subShader]->passes;
        return std::count_if(passes.begin(), passes.end(),
                             [](const auto& pass) { return pass->kind == kPassGrab; });
    };
    EXPECT_EQ(grabs(0), 16);
    // Of the 2000 passes written, the 1000 normal ones all stay and 16 grab passes join them.
    EXPECT_EQ(shader->subShaders[0]->passes.size(), 1016u);
    EXPECT_EQ(grabs(1), 1);
    ASSERT_EQ(errors.GetEntries().size(), 1u);
    EXPECT_EQ(errors.GetEntries().begin()->message,
              "A sub-shader may hold at most 16 grab passes; the rest are left out");
    // The entry is a warning, which HasErrors does not count.
    EXPECT_FALSE(errors.HasErrors());
}
} // namespace
