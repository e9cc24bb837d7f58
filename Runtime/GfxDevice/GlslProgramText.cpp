/*
 * Edits GLSL source as plain text, without parsing it: each patch finds a stage marker, then an
 * output name after it, then the next semicolon, and inserts its code behind that statement. The
 * vertex patch fills the fog varying, the fragment patch turns it into a blend factor, and the
 * parameter function computes the numbers that factor is built from. A patch that returns false
 * leaves the text as it was.
 */
#include "Runtime/GfxDevice/GlslProgramText.h"

#include <cmath>

// The names here are repeated literally in the inserted statements below, so a rename has to be
// made in both places.
const char kGlslFogUniformBlock[] =
    "uniform vec4 _mivra_FogColor; uniform vec4 _mivra_FogParams;\nvarying float _mivra_FogVar;\n";

namespace
{
size_t SkipLineBreaks(const std::string& text, size_t pos)
{
    const size_t next = text.find_first_not_of("\r\n", pos);
    return next == std::string::npos ? text.size() : next;
}

// Past the statement starting at pos and the line breaks after it; npos when
// the text ends on the way.
size_t AfterStatement(const std::string& text, size_t pos)
{
    const size_t semicolon = text.find(';', pos);
    if (semicolon == std::string::npos)
        return std::string::npos;
    const size_t after = SkipLineBreaks(text, semicolon + 1);
    return after < text.size() ? after : std::string::npos;
}
} // namespace

int FindLineAfterMarker(const std::string& text, const char* marker)
{
    const size_t found = text.find(marker);
    if (found == std::string::npos)
        return -1;
    const size_t lineEnd = text.find_first_of("\r\n", found);
    if (lineEnd == std::string::npos)
        return -1;
    // Skips blank lines too and takes "\r\n" as one break: "#ifdef VERTEX\r\n\r\nvoid" gives 17,
    // the position of the "v".
    const size_t next = SkipLineBreaks(text, lineEnd);
    return next < text.size() ? int(next) : -1;
}

bool PatchGlslVertexFog(std::string& text)
{
    const int start = FindLineAfterMarker(text, "#ifdef VERTEX");
    if (start < 0)
        return false;
    const size_t position = text.find("gl_Position", size_t(start));
    if (position == std::string::npos)
        return false;
    const size_t insertAt = AfterStatement(text, position);
    if (insertAt == std::string::npos)
        return false;
    text.insert(insertAt, "_mivra_FogVar = gl_Position.z;\n");
    return true;
}

bool PatchGlslFragmentFog(std::string& text, int fogMode)
{
    const int start = FindLineAfterMarker(text, "#ifdef FRAGMENT");
    if (start < 0)
        return false;
    std::string output = "gl_FragData[0]";
    // gl_FragData[0] is preferred wherever it stands after the marker; gl_FragColor is looked for
    // when it is absent.
    size_t write = text.find(output, size_t(start));
    if (write == std::string::npos)
    {
        output = "gl_FragColor";
        write = text.find(output, size_t(start));
    }
    if (write == std::string::npos)
        return false;
    const size_t insertAt = AfterStatement(text, write);
    if (insertAt == std::string::npos)
        return false;
    const char* factor = nullptr;
    switch (fogMode)
    {
    case 3:
        factor =
            "  float _patchFog = _mivra_FogParams.x * _mivra_FogVar;\n  _patchFog = _patchFog * _patchFog;\n"
            "  _patchFog = clamp (exp2(-_patchFog), 0.0, 1.0);\n  ";
        break;
    case 2:
        factor = "  float _patchFog = _mivra_FogParams.y * _mivra_FogVar;\n"
                 "  _patchFog = clamp (exp2(-_patchFog), 0.0, 1.0);\n  ";
        break;
    case 1:
        factor = "  float _patchFog = clamp (_mivra_FogParams.z * _mivra_FogVar + _mivra_FogParams.w, 0.0, "
                 "1.0);\n  ";
        break;
    default:
        return true;
    }
    // A factor of 1 keeps the shaded colour and 0 gives pure fog colour. Alpha is not touched.
    text.insert(insertAt,
                factor + output + ".rgb = mix (_mivra_FogColor.rgb, " + output + ".rgb, _patchFog);\n");
    return true;
}

std::string WithStageDefine(const char* lines, const std::string& source)
{
    const size_t start = source.find_first_not_of(" \t\r\n");
    if (start == std::string::npos || source.compare(start, 8, "#version") != 0)
        return lines + source;
    const size_t lineEnd = source.find('\n', start);
    if (lineEnd == std::string::npos)
        return source + "\n" + lines;
    std::string text = source;
    text.insert(lineEnd + 1, lines);
    return text;
}

void ComputeGlslFogParams(int fogMode, float density, float start, float end, float params[4])
{
    // Both exponential factors suit exp2 in the inserted code: with density times depth at 1,
    // exp2(-1.442695) and exp2(-(1.2011224 squared)) both give about 0.368, which is exp(-1).
    params[0] = density * 1.2011224f;
    params[1] = density * 1.442695f;
    params[2] = 0.0f;
    params[3] = 0.0f;
    if (fogMode != 1)
        return;
    const float range = end - start;
    // Start 10 and end 110 give z = -0.01 and w = 1.1, so the factor is 1 at depth 10 and 0 at
    // depth 110. A range close to zero leaves both at 0 instead of dividing by it.
    const float inverse = std::fabs(range) > 1e-4f ? 1.0f / range : 0.0f;
    params[2] = -inverse;
    params[3] = end * inverse;
}
