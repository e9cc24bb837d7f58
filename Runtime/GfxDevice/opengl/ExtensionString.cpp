/*
 * Searches for the name as a substring and accepts only a hit bounded by blanks or the ends of the
 * list.
 */
#include "Runtime/GfxDevice/opengl/ExtensionString.h"

#include <cstring>

bool ExtensionListHas(const char* list, const char* name)
{
    if (list == nullptr || name[0] == '\0' || std::strchr(name, ' ') != nullptr)
        return false;
    const std::size_t length = std::strlen(name);
    // "GL_EXT_texture" is also hit inside "GL_EXT_texture3D"; such a partial hit is passed over
    // and the search resumes one character later.
    for (const char* found = std::strstr(list, name); found != nullptr; found = std::strstr(found + 1, name))
    {
        // The start of the list is tested first, so the character before it is never read.
        const bool startsWord = found == list || found[-1] == ' ';
        const bool endsWord = found[length] == ' ' || found[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}
