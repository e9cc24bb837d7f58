#pragma once
// Drains GL's error queue into the error reporter.

#include <string>

// Reports each pending GL error as "prefix: text" (or the text alone without
// a prefix) with the file and line. Stops after 11 reports, so a GL that
// keeps returning errors cannot hold the caller in a loop.
void CheckGLError(const char* prefix, const char* file, int line);

// The text of a GL error code, "unknown error 0x%x" for codes GL does not name.
std::string GetGLErrorString(unsigned error);
