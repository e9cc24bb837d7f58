/*
 * Gives the event record its deep copy: every copy allocates its own command name, assignment
 * frees the name it replaces, and the copy constructor and Reset both go through assignment.
 */
#include "Runtime/GUI/GUIEvent.h"

#include <cstring>

namespace
{
char* CopyCommandName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const std::size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    return copy;
}
} // namespace

GUIEvent::GUIEvent(const GUIEvent& other)
{
    *this = other;
}

GUIEvent& GUIEvent::operator=(const GUIEvent& other)
{
    if (this == &other)
        return *this;
    // Allocated before the old name is freed, so that a failing allocation leaves this event as it
    // was.
    char* name = CopyCommandName(other.commandName);
    delete[] commandName;
    type = other.type;
    mousePosition = other.mousePosition;
    delta = other.delta;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    commandName = name;
    return *this;
}

GUIEvent::~GUIEvent()
{
    delete[] commandName;
}

void GUIEvent::Reset()
{
    *this = GUIEvent();
}
