#pragma once
// Tag names and tag values of shader texts share one process-wide table that
// turns them into small integers, compared without regard to ASCII case.
// Main thread only.

#include <map>
#include <string>

namespace ShaderLang
{
// Tag ID -> tag value ID, in ID order.
using ShaderTagMap = std::map<int, int>;

// The text's ID: the number of texts registered before it when it is new.
int GetShaderTagID(const std::string& text);
// The spelling of the ID's first registration, "<unknown tag>" for an ID no
// text has.
const std::string& GetShaderTagName(int tagID);
// Shader system shut-down: forgets every text.
void ClearShaderTags();

// A queue name ("Background" 1000, "Geometry" 2000, "Transparent" 3000,
// "Overlay" 4000), optionally followed by a decimal offset ("Transparent-1").
bool ParseRenderQueue(const std::string& text, int& queue);
} // namespace ShaderLang
