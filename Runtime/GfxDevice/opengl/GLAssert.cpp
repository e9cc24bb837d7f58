/*
 * Turns GL error codes into text and passes pending errors to the log reporter. CheckGLError reads
 * one code at a time through the dispatch table until GL reports none or the limit is passed, and
 * the reports carry the caller's file and line instead of this one's.
 */
#include "Runtime/GfxDevice/opengl/GLAssert.h"

#include "Runtime/GfxDevice/opengl/GLDispatch.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The limit is exceeded, not just reached, before the loop stops, which gives one report more than
// this number.
const int kMaxReportedErrors = 10;
} // namespace

// Returns a string by value because the text for an unknown code is built on the spot: 0x1234
// gives "unknown error 0x1234".
std::string GetGLErrorString(unsigned error)
{
    switch (error)
    {
    case GL_INVALID_ENUM:
        return "invalid enumerant";
    case GL_INVALID_VALUE:
        return "invalid value";
    case GL_INVALID_OPERATION:
        return "invalid operation";
    case GL_STACK_OVERFLOW:
        return "stack overflow";
    case GL_STACK_UNDERFLOW:
        return "stack underflow";
    case GL_OUT_OF_MEMORY:
        return "out of memory";
    case GL_INVALID_FRAMEBUFFER_OPERATION_EXT:
        return "invalid framebuffer operation";
    case GL_TABLE_TOO_LARGE:
        return "table too large";
    default:
        return FormatString("unknown error 0x%x", error);
    }
}

void CheckGLError(const char* prefix, const char* file, int line)
{
    // Before the entry points are loaded there is no GL to ask.
    if (gGL->GetError == nullptr)
        return;
    // Each GetError call returns one code and clears it, and several can be pending, so a single
    // call would leave the rest to be blamed on a later check.
    for (int reported = 0;;)
    {
        const GLenum error = gGL->GetError();
        if (error == GL_NO_ERROR)
            return;
        std::string message = GetGLErrorString(error);
        if (prefix != nullptr)
            message = std::string(prefix) + ": " + message;
        ReportLogMessageString(message, 0, file, line, kLogModeAssert, 0, 0);
        // The count rises before the comparison: the tenth error gives 10 > 10 and the loop goes
        // on, the eleventh gives 11 > 10 and it ends. Errors still pending then stay in GL.
        if (++reported > kMaxReportedErrors)
        {
            ConsolePrintf("GL: error count exceeds %i, stop reporting errors\n", kMaxReportedErrors);
            return;
        }
    }
}
