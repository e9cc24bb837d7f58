/*
 * Collects compile messages in an ordered set, so repeats collapse and the log comes out by line,
 * then message, with an error before a warning of the same text.
 */
#include "Runtime/GfxDevice/ShaderErrors.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

namespace
{
// Reports of shader entries carry the shader as their context object.
const int kShaderErrorMode = 0x40044;
const int kShaderWarningMode = 0x40084;
} // namespace

void ShaderErrors::AddShaderError(const std::string& message, int line, bool warning, bool platform)
{
    // insert leaves an equal entry untouched, so when a repeat differs only in its platform flag,
    // the first flag stays and decides whether Clear removes the entry.
    entries.insert(Entry{message, line, warning, platform});
}

bool ShaderErrors::HasErrors() const
{
    return std::any_of(entries.begin(), entries.end(), [](const Entry& entry) { return !entry.warning; });
}

void ShaderErrors::Clear()
{
    std::erase_if(entries, [](const Entry& entry) { return !entry.platform; });
}

void ShaderErrors::LogShaderErrors(const std::string& shaderName, const std::string& path,
                                   int instanceID) const
{
    for (const Entry& entry : entries)
    {
        std::string text = FormatString("Shader %s in '%s': %s", entry.warning ? "warning" : "error",
                                        shaderName.c_str(), entry.message.c_str());
        if (entry.line >= 0)
            text += FormatString(" at line %i", entry.line);
        ReportLogMessageString(text, 0, path.c_str(), entry.line,
                               entry.warning ? kShaderWarningMode : kShaderErrorMode, instanceID, instanceID);
    }
}
