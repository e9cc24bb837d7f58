/*
 * Feeds short texts to ShaderScanner and compares what comes out, written as a string. Scan lists
 * each token with its value and then the mode the scanner ended in; ScanLines lists identifiers
 * with their lines. Both call NextToken until it returns 0 and delete the text that some tokens
 * hand over. The scanner carries a mode from token to token that decides how the next word is
 * read, which is why the table rows check the final mode along with the tokens. Lexical errors and
 * directive messages arrive in the ShaderErrors object given to the scanner.
 */
#include "External/shaderlang/Library/ShaderScanner.h"
#include "Runtime/GfxDevice/ShaderErrors.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace ShaderLang;

// Indexed by GetMode(), so the order has to follow the scanner's mode numbers, and a new mode
// needs its name here or Scan reads past the end.
const char* const kModeNames[] = {"initial", "comparison", "colormask", "stage",
                                  "texgen",  "fog",        "colormat",  "channel"};

// The tokens of a text as "NAME" or "NAME=value", then the mode at the end.
std::string Scan(const std::string& text, ShaderErrors& errors)
{
    ShaderScanner scanner(text.data(), text.size(), errors);
    std::string result;
    for (;;)
    {
        // The token decides which member of the value was set, so no member may be read before the
        // switch.
        SHADERLANG_STYPE value;
        const int token = scanner.NextToken(value);
        if (token == 0)
            break;
        // The grammar knows only the characters it uses.
        result += token < 256 ? std::string("'") + static_cast<char>(token) + "'" : GetShaderTokenName(token);
        switch (token)
        {
        // These tokens pass ownership of a heap string to the caller, who has to delete it.
        case TOK_IDENTIFIER:
        case TOK_STRING:
        case TOK_BRACKETNAME:
            result += "=" + *value.text;
            delete value.text;
            break;
        case TOK_NUMBER:
        {
            char number[32];
            // %g drops trailing zeros, so 1. prints as 1, and it shows an overflowed number as
            // inf.
            std::snprintf(number, sizeof number, "%g", value.floatValue);
            result += std::string("=") + number;
            break;
        }
        // Keywords that share one token and differ only in their number. A new token of this kind
        // has to be listed here, or the tables cannot see its value.
        case TOK_CULLFACE:
        case TOK_BLENDFACTOR:
        case TOK_CMPFUNC:
        case TOK_TEXGENMODE:
        case TOK_COLORMASKVALUE:
        case TOK_CHANNEL:
        case TOK_FOGMODE:
        case TOK_COMBINERSOURCE:
        case TOK_TEXDIM:
        case TOK_COLORMATERIALMODE:
            result += "=" + std::to_string(value.intValue);
            break;
        default:
            break;
        }
        result += " ";
    }
    return result + "/ " + kModeNames[scanner.GetMode()];
}

// Drops the errors; rows that need them checked go through the other overload.
std::string Scan(const std::string& text)
{
    ShaderErrors errors;
    return Scan(text, errors);
}

struct ScanCase
{
    const char* text;
    const char* tokens;
};

class ShaderScannerTable : public testing::TestWithParam<ScanCase>
{
};

// One body serves the keyword, mode and lexical tables below; a failing row prints its text.
TEST_P(ShaderScannerTable, GivesTokensAndMode)
{
    EXPECT_EQ(Scan(GetParam().text), GetParam().tokens) << GetParam().text;
}

// Keywords match whole words without regard to case: PASS is one, Passes is not. True and false
// give the same tokens as On and Off. Words that belong to a mode, such as combine or TexGen, are
// plain identifiers in the initial mode.
const ScanCase kKeywordCases[] = {
    {"pass Pass PASS", "PASS PASS PASS / initial"},
    {"Passes passx", "IDENTIFIER=Passes IDENTIFIER=passx / initial"},
    {"#lines", "IDENTIFIER=#lines / initial"},
    {"True false", "ON OFF / initial"},
    {"Front back", "CULLFACE=1 CULLFACE=2 / initial"},
    {"SrcAlpha OneMinusSrcAlpha ConstantColor OneMinusConstantAlpha",
     "BLENDFACTOR=5 BLENDFACTOR=10 BLENDFACTOR=11 BLENDFACTOR=14 / initial"},
    {"combine texture", "IDENTIFIER=combine IDENTIFIER=texture / initial"},
    {"TexGen LightmapMode", "IDENTIFIER=TexGen IDENTIFIER=LightmapMode / initial"},
};
INSTANTIATE_TEST_SUITE_P(Keywords, ShaderScannerTable, testing::ValuesIn(kKeywordCases));

// A keyword such as ZTest switches the mode, and a fitting value switches it back; a bracket name
// does not, so "ZTest [_Z]" ends in comparison. ColorMask gives RGB 14 and A 1, which add up to 15
// for rgba. A texture type such as 2D also opens the stage mode, which the closing brace ends, so
// Color is an identifier before it and a keyword after. In "previous alpha" exactly one blank or
// tab joins the words into source 4; two blanks give source 0 and an identifier. ColorMaterial
// skips whatever precedes its mode word.
const ScanCase kModeCases[] = {
    {"ZTest Off", "ZTEST OFF / initial"},
    {"ZTest True", "ZTEST CMPFUNC=4 / initial"},
    {"ZTest LEqual AlphaTest Greater", "ZTEST CMPFUNC=4 ALPHATEST CMPFUNC=5 / initial"},
    {"ZTest [_Z]", "ZTEST BRACKETNAME=_Z / comparison"},
    {"ZTest Pass", "ZTEST IDENTIFIER=Pass / comparison"},
    {"ColorMask RGB", "COLORMASK COLORMASKVALUE=14 / initial"},
    {"ColorMask A", "COLORMASK COLORMASKVALUE=1 / initial"},
    {"ColorMask 0", "COLORMASK COLORMASKVALUE=0 / initial"},
    {"ColorMask\n  rgba", "COLORMASK COLORMASKVALUE=15 / initial"},
    {"ColorMask Off", "COLORMASK IDENTIFIER=Off / colormask"},
    {"SetTexture [_MainTex] { combine texture * primary double } Pass",
     "SETTEXTURE BRACKETNAME=_MainTex '{' COMBINE COMBINERSOURCE=1 '*' COMBINERSOURCE=3 DOUBLE '}' PASS / "
     "initial"},
    {"SetTexture [_T] { Pass Color",
     "SETTEXTURE BRACKETNAME=_T '{' IDENTIFIER=Pass IDENTIFIER=Color / stage"},
    {"SetTexture [_T] { constantColor One - texture",
     "SETTEXTURE BRACKETNAME=_T '{' CONSTANTCOLOR ONE '-' COMBINERSOURCE=1 / stage"},
    {"SetTexture [_T] { Matrix [_M] Bind",
     "SETTEXTURE BRACKETNAME=_T '{' MATRIX BRACKETNAME=_M BIND / stage"},
    {"2D Color {} Color", "TEXDIM=2 IDENTIFIER=Color '{' '}' COLOR / initial"},
    {"Cube Rect Any 3D", "TEXDIM=4 TEXDIM=2 TEXDIM=5 TEXDIM=3 / stage"},
    {"SetTexture [_T] { TexGen CubeReflect }",
     "SETTEXTURE BRACKETNAME=_T '{' TEXGEN TEXGENMODE=4 '}' / initial"},
    {"SetTexture [_T] { TexGen Pass", "SETTEXTURE BRACKETNAME=_T '{' TEXGEN PASS / texgen"},
    {"previous alpha", "IDENTIFIER=previous IDENTIFIER=alpha / initial"},
    {"2D previous alpha", "TEXDIM=2 COMBINERSOURCE=4 / stage"},
    {"2D previous\talpha", "TEXDIM=2 COMBINERSOURCE=4 / stage"},
    {"2D previous  alpha", "TEXDIM=2 COMBINERSOURCE=0 IDENTIFIER=alpha / stage"},
    {"2D Primary Alpha Constant", "TEXDIM=2 COMBINERSOURCE=7 COMBINERSOURCE=2 / stage"},
    {"Bind \"Vertex\", color", "BIND STRING=Vertex ',' CHANNEL=2 / initial"},
    {"Bind \"v\", TexCoord3 Bind \"w\", ATTR15 Bind \"x\", texcoord",
     "BIND STRING=v ',' CHANNEL=8 BIND STRING=w ',' CHANNEL=28 BIND STRING=x ',' CHANNEL=4 / initial"},
    {"Bind \"n\", [_X] Normal", "BIND STRING=n ',' BRACKETNAME=_X CHANNEL=3 / initial"},
    {"Fog { Mode Off }", "FOG '{' MODE FOGMODE=0 '}' / initial"},
    {"Fog { Color (1,1,1) Range 0, 1 Mode Exp2 Density 0.5 Mode Global }",
     "FOG '{' COLOR '(' NUMBER=1 ',' NUMBER=1 ',' NUMBER=1 ')' RANGE NUMBER=0 ',' NUMBER=1 MODE FOGMODE=3 "
     "DENSITY NUMBER=0.5 MODE FOGMODE=-1 '}' / initial"},
    {"Off", "OFF / initial"},
    {"ColorMaterial AmbientAndDiffuse", "COLORMATERIAL COLORMATERIALMODE=2 / initial"},
    {"ColorMaterial ( x [ 1 \n Emission Pass", "COLORMATERIAL COLORMATERIALMODE=1 PASS / initial"},
};
INSTANTIATE_TEST_SUITE_P(Modes, ShaderScannerTable, testing::ValuesIn(kModeCases));

const ScanCase kLexicalCases[] = {
    {"-.5", "NUMBER=-0.5 / initial"},
    {"1.", "NUMBER=1 / initial"},
    {"1.2.3", "NUMBER=1.2 NUMBER=0.3 / initial"},
    {"+1", "'+' NUMBER=1 / initial"},
    {"2X", "NUMBER=2 IDENTIFIER=X / initial"},
    {"1e5", "NUMBER=1 IDENTIFIER=e5 / initial"},
    {"-1000000000000000000000000000000000000000000.5", "NUMBER=-inf / initial"},
    {"[_Main#1] [] [1a] [a b]",
     "BRACKETNAME=_Main#1 '[' ']' '[' NUMBER=1 IDENTIFIER=a ']' '[' IDENTIFIER=a IDENTIFIER=b ']' / initial"},
    {"\"a\nb\" // note\n x", "STRING=a\nb IDENTIFIER=x / initial"},
    {"/* a /* b */ c */ x", "IDENTIFIER=x / initial"},
    {"a/**/b /*/ x */ c", "IDENTIFIER=a IDENTIFIER=b IDENTIFIER=c / initial"},
    {"{ } , = ( ) * + - ; @", "'{' '}' ',' '=' '(' ')' '*' '+' '-' ';' '@' / initial"},
};
INSTANTIATE_TEST_SUITE_P(Lexical, ShaderScannerTable, testing::ValuesIn(kLexicalCases));

TEST(ShaderScanner, NulInsideTheTextIsAnInvalidTokenNotTheEnd)
{
    // The explicit length keeps the NUL, where building from a plain literal would stop at it.
    // Token 0 means the end of the input, so the scanner has to give this character another token
    // for b to be reached.
    EXPECT_EQ(Scan(std::string("a\0b", 3)), "IDENTIFIER=a \"invalid token\" IDENTIFIER=b / initial");
}

// The line each token's value ends on, for checks of line counting.
std::string ScanLines(const std::string& text, ShaderErrors& errors)
{
    ShaderScanner scanner(text.data(), text.size(), errors);
    std::string result;
    SHADERLANG_STYPE value;
    while (int token = scanner.NextToken(value))
    {
        // Only identifiers are listed, but strings and bracket names own their text as well and
        // have to be freed.
        if (token == TOK_IDENTIFIER)
        {
            result += *value.text + ":" + std::to_string(scanner.GetLine()) + " ";
            delete value.text;
        }
        else if (token == TOK_STRING || token == TOK_BRACKETNAME)
            delete value.text;
    }
    return result;
}

TEST(ShaderScanner, CountsEveryKindOfLineBreak)
{
    ShaderErrors errors;
    // A carriage return and a line feed next to each other count once in either order. The three
    // characters before f are such a pair plus one line feed, so the line goes from 5 to 7.
    EXPECT_EQ(ScanLines("a\nb\r\nc\rd\n\re\n\r\nf", errors), "a:1 b:2 c:3 d:4 e:5 f:7 ");
    EXPECT_EQ(ScanLines("a \"x\ny\nz\" b /* \n /* \r\n */ \n\r */ c", errors), "a:1 b:3 c:6 ");
    EXPECT_TRUE(errors.GetEntries().empty());
}

TEST(ShaderScanner, LineDirectiveSetsTheNextLine)
{
    ShaderErrors errors;
    EXPECT_EQ(ScanLines("a\n#LINE 40\nb", errors), "a:1 b:40 ");
    // Blanks between digits are skipped, giving 123, and the character that ends the number is
    // consumed with it, so x yields no token.
    EXPECT_EQ(ScanLines("#line 1 2\t3x b", errors), "b:123 ");
    EXPECT_EQ(ScanLines("#line\nb\nc", errors), "b:0 c:1 ");
    // More digits than a line can hold saturate; the 256th digit ends the directive.
    EXPECT_EQ(ScanLines("#line " + std::string(255, '9') + "7b", errors), "b:2147483647 ");
    // Counting also stops at the largest int instead of overflowing, both inside a string and
    // between tokens.
    EXPECT_EQ(ScanLines("#line 2147483647\n\"\n\n\" a\nb", errors), "a:2147483647 b:2147483647 ");
    EXPECT_TRUE(errors.GetEntries().empty());
}

TEST(ShaderScanner, DirectivesAddTheirMessageAtTheirLine)
{
    ShaderErrors errors;
    EXPECT_EQ(ScanLines("a\n#warning  take care \nb #Error broken\r\nc", errors), "a:1 b:3 c:4 ");
    ASSERT_EQ(errors.GetEntries().size(), 2u);
    const ShaderErrors::Entry& warning = *errors.GetEntries().begin();
    const ShaderErrors::Entry& error = *errors.GetEntries().rbegin();
    // Blanks before the message are dropped and those after it are kept.
    EXPECT_EQ(warning.message, "take care ");
    EXPECT_EQ(warning.line, 2);
    EXPECT_TRUE(warning.warning);
    EXPECT_EQ(error.message, "broken");
    EXPECT_EQ(error.line, 3);
    EXPECT_FALSE(error.warning);
}

struct EndCase
{
    const char* text;
    const char* tokens;
    const char* message;
    int line;
};

class ShaderScannerEnd : public testing::TestWithParam<EndCase>
{
};

TEST_P(ShaderScannerEnd, ReportsAndEndsTheInput)
{
    ShaderErrors errors;
    // Nothing after the failing spot is returned: in the rows with a #warning the b on the next
    // line is missing.
    EXPECT_EQ(Scan(GetParam().text, errors), GetParam().tokens);
    ASSERT_EQ(errors.GetEntries().size(), 1u) << GetParam().text;
    const ShaderErrors::Entry& entry = *errors.GetEntries().begin();
    EXPECT_EQ(entry.message, GetParam().message);
    EXPECT_EQ(entry.line, GetParam().line);
    EXPECT_FALSE(entry.warning);
}

const EndCase kEndCases[] = {
    {"a /* b /* c */\n", "IDENTIFIER=a / initial", "Parse error: Block comment not closed (EOF in comment)",
     2},
    {"a #line 12", "IDENTIFIER=a / initial", "Parse error: EOF in #LINE directive", 1},
    {"a\n#warning\nb", "IDENTIFIER=a / initial", "Parse error: #warning not terminated", 2},
    {"#warning  \t\nb", "/ initial", "Parse error: #warning not terminated", 1},
    {"#error at the end", "/ initial", "Parse error: #error not terminated", 1},
};
INSTANTIATE_TEST_SUITE_P(Failures, ShaderScannerEnd, testing::ValuesIn(kEndCases));
} // namespace
