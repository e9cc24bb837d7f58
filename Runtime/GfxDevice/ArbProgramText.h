#pragma once
// The rewrites of ARB program texts: the fog variants and two driver
// workarounds. Pure string functions over any text.

#include <string>

// Adds a line writing "result.fogcoord" after the one that writes the
// position; false when the text writes its own fog coordinate or no position.
bool PatchVertexProgramFog(std::string& text);
// Adds the fog option of the mode (1 linear, 2 exp, 3 exp2) after the header
// line; false when the text has a fog option already or no body.
bool PatchFragmentProgramFog(std::string& text, int fogMode);
// Empties every "OPTION ARB_precision_hint_fastest" up to its line's end.
void RemovePrecisionHints(std::string& text);
// Local parameters become environment ones.
void UseEnvironmentParameters(std::string& text);
