/*
 * Owns the process's table of GL pointers, which starts out all null, and fills it from a lookup
 * by name.
 */
#include "Runtime/GfxDevice/opengl/GLDispatch.h"

namespace
{
GLDispatch s_ProcessTable;
}

GLDispatch* gGL = &s_ProcessTable;

// For GetString the macro looks up "glGetString" and casts the result to that member's type. It
// writes to the process's table, not through gGL, so a swapped-in table stays untouched.
void LoadOpenGLExtensions(GLProcLookup lookup)
{
#define MIVRA_GL_LOOKUP(name)                                                                                \
    s_ProcessTable.name = reinterpret_cast<decltype(s_ProcessTable.name)>(lookup("gl" #name));
    MIVRA_GL_CORE_FUNCTIONS(MIVRA_GL_LOOKUP)
    MIVRA_GL_EXTENSION_FUNCTIONS(MIVRA_GL_LOOKUP)
#undef MIVRA_GL_LOOKUP
}
