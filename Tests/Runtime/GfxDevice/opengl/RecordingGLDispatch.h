#pragma once
// Swaps in a GL table that records the name of every call ("ColorMask") and
// forwards it to the table that was in place; entries that table lacks stay
// null. One recorder at a time; the old table is back when it goes.

#include "Runtime/GfxDevice/opengl/GLDispatch.h"

#include <string>
#include <vector>

class RecordingGLDispatch
{
public:
    RecordingGLDispatch();
    ~RecordingGLDispatch();
    RecordingGLDispatch(const RecordingGLDispatch&) = delete;
    RecordingGLDispatch& operator=(const RecordingGLDispatch&) = delete;

    // The calls since the last take, in order; clears them.
    std::vector<std::string> TakeCalls();

private:
    GLDispatch m_Table;
    GLDispatch* m_Previous;
};
