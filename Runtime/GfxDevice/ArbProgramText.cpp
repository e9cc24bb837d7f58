/*
 * Edits program texts in place by plain substring search, without parsing them. The two fog
 * functions do all their checks first, so false means the text is unchanged; on success they
 * insert a single line. The other two rewrite every occurrence and report nothing.
 */
#include "Runtime/GfxDevice/ArbProgramText.h"

#include <algorithm>

namespace
{
const char* const kFogOptions[] = {"", "OPTION ARB_fog_linear;\n", "OPTION ARB_fog_exp;\n",
                                   "OPTION ARB_fog_exp2;\n"};

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// Left to right, going on after each replacement.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // Resuming behind the inserted text keeps a replacement from being matched again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
} // namespace

bool PatchVertexProgramFog(std::string& text)
{
    if (text.find("result.fogcoord") != std::string::npos)
        return false;
    bool wholePosition = false;
    // The longer name is tried first, because a search for "result.position" would also hit a
    // write of z alone.
    size_t match = text.find("result.position.z");
    if (match == std::string::npos)
    {
        match = text.find("result.position");
        wholePosition = true;
        if (match == std::string::npos)
            return false;
    }
    size_t lineStart = match;
    while (lineStart > 0 && !IsLineBreak(text[lineStart - 1]))
        --lineStart;
    size_t lineEnd = match;
    while (lineEnd < text.size() && !IsLineBreak(text[lineEnd]))
        ++lineEnd;

    std::string line = text.substr(lineStart, lineEnd - lineStart);
    if (wholePosition)
    {
        // The ".z" goes before the statement's ";"; a line ending otherwise
        // (a comment, trailing blanks) would give a broken statement.
        if (line.back() != ';')
            return false;
        // "MOV result.position, R0;" becomes "MOV result.fogcoord, R0.z;", so the fog coordinate
        // takes only the depth.
        ReplaceAll(line, "result.position", "result.fogcoord");
        line.pop_back();
        line += ".z;";
    }
    else
        ReplaceAll(line, "result.position.z", "result.fogcoord");
    line += '\n';
    // The copy goes behind the line break at lineEnd; on a last line without one, the minimum
    // keeps the position within the text, as insert throws beyond its end.
    text.insert(std::min(lineEnd + 1, text.size()), line);
    return true;
}

bool PatchFragmentProgramFog(std::string& text, int fogMode)
{
    if (text.find("OPTION ARB_fog_") != std::string::npos)
        return false;
    const size_t header = text.find("!!ARBfp1.0");
    if (header == std::string::npos || fogMode < 1 || fogMode > 3)
        return false;
    // 10 is the length of "!!ARBfp1.0"; anything else on the header line is skipped too.
    size_t at = header + 10;
    while (at < text.size() && !IsLineBreak(text[at]))
        ++at;
    // Takes "\r\n" and blank lines in one go.
    while (at < text.size() && IsLineBreak(text[at]))
        ++at;
    if (at >= text.size())
        return false;
    text.insert(at, kFogOptions[fogMode]);
    return true;
}

void RemovePrecisionHints(std::string& text)
{
    const std::string hint = "OPTION ARB_precision_hint_fastest";
    // Without a newline behind it, the rest of the text goes.
    for (size_t at = text.find(hint); at != std::string::npos; at = text.find(hint))
        text.erase(at, text.find('\n', at) - at);
}

void UseEnvironmentParameters(std::string& text)
{
    ReplaceAll(text, "program.local", "program.env");
}
