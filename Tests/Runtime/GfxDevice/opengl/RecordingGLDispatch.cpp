#include "Tests/Runtime/GfxDevice/opengl/RecordingGLDispatch.h"

#include <utility>

namespace
{
enum
{
#define MIVRA_GL_INDEX(name) kCall##name,
    MIVRA_GL_CORE_FUNCTIONS(MIVRA_GL_INDEX) MIVRA_GL_EXTENSION_FUNCTIONS(MIVRA_GL_INDEX)
#undef MIVRA_GL_INDEX
};

// Built from the same lists in the same order as the enum, so that kCall values index it
// correctly.
const char* const kCallNames[] = {
#define MIVRA_GL_NAME(name) #name,
    MIVRA_GL_CORE_FUNCTIONS(MIVRA_GL_NAME) MIVRA_GL_EXTENSION_FUNCTIONS(MIVRA_GL_NAME)
#undef MIVRA_GL_NAME
};

// With a second recorder nested in the first, this would point at a table of recording functions,
// which would then call themselves without end.
GLDispatch* s_Forward = nullptr;
std::vector<std::string> s_Calls;

template <int Index, auto Member, class Function> struct Recorder;
template <int Index, auto Member, class Result, class... Arguments>
struct Recorder<Index, Member, Result (*)(Arguments...)>
{
    static Result Call(Arguments... arguments)
    {
        s_Calls.emplace_back(kCallNames[Index]);
        return (s_Forward->*Member)(arguments...);
    }
};
} // namespace

RecordingGLDispatch::RecordingGLDispatch() : m_Previous(gGL)
{
    s_Forward = m_Previous;
    s_Calls.clear();
// A null entry is not wrapped, so code that tests a pointer before using it decides as it did with
// the old table.
#define MIVRA_GL_RECORD(name)                                                                                \
    if (m_Previous->name != nullptr)                                                                         \
        m_Table.name = &Recorder<kCall##name, &GLDispatch::name, decltype(GLDispatch::name)>::Call;
    MIVRA_GL_CORE_FUNCTIONS(MIVRA_GL_RECORD)
    MIVRA_GL_EXTENSION_FUNCTIONS(MIVRA_GL_RECORD)
#undef MIVRA_GL_RECORD
    gGL = &m_Table;
}

RecordingGLDispatch::~RecordingGLDispatch()
{
    gGL = m_Previous;
    s_Forward = nullptr;
}

std::vector<std::string> RecordingGLDispatch::TakeCalls()
{
    return std::exchange(s_Calls, {});
}
