#pragma once
// The rewrites of GLSL program texts for the fog variants, and the fog
// uniform values they read. Pure functions over any text.

#include <string>

// Declares the fog uniforms and the varying the two patches share.
extern const char kGlslFogUniformBlock[];

// The position of the first character of the line after the marker's one,
// -1 when the marker is missing or the text ends first.
int FindLineAfterMarker(const std::string& text, const char* marker);
// Passes the clip-space depth on after the vertex stage's position write;
// false when there is no such statement with text after it.
bool PatchGlslVertexFog(std::string& text);
// Mixes the fragment output towards the fog colour after its first write, by
// the mode's factor (1 linear, 2 exp, 3 exp2); false without such a write.
bool PatchGlslFragmentFog(std::string& text, int fogMode);
// The lines in front of the source, or after its "#version" line, which
// GLSL wants before anything but blanks and comments.
std::string WithStageDefine(const char* lines, const std::string& source);
// The "_mivra_FogParams" value for the mode and the device's fog values.
void ComputeGlslFogParams(int fogMode, float density, float start, float end, float params[4]);
