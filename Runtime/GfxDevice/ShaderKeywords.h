#pragma once
// Shader variants are selected by keywords, kept as one bit each of a 32-bit
// keyword set. The keyword registry gives every name its bit: the fifteen
// built-in keywords come first ("SPOT" is 0 ... "SOFTPARTICLES_ON" is 14),
// further names follow in order of first use. At most 31 names are stored;
// every name beyond them gets 31, so they all share that bit.
//
// Used on the main thread only (and in static set-up before main).

#include <cstdint>
#include <string_view>

// The keywords enabled now, bit i for keyword i: the render loops set them
// before drawing, program variant selection reads them.
extern std::uint32_t gShaderKeywords;

// The keyword's index, 0 to 31, adding the name when it is new and there is
// room. Never fails.
int GetShaderKeywordIndex(std::string_view name);

// Engine shut-down: forgets every keyword. A later lookup starts a fresh
// registry with the built-in keywords.
void ReleaseShaderKeywordRegistry();
