#pragma once
// The GUI's input event record, as the platform layer fills it and the
// event dispatcher queues it; the managed Event holds the same fields in the
// same order (checked when the engine library loads). The record owns its
// command name.

#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <cstddef>

struct GUIEvent
{
    enum Type
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kScrollWheel = 6,
        kRepaint = 7,
        kLayout = 8,
        kDragUpdated = 9,
        kDragPerform = 10,
        kIgnore = 11,
        kUsed = 12,
    };
    enum Modifiers
    {
        kShift = 1,
        kControl = 2,
        kAlt = 4,
        kCommand = 8,
        kNumeric = 16,
        kCapsLock = 32,
        kFunctionKey = 64,
    };

    GUIEvent() = default;
    GUIEvent(const GUIEvent& other);
    GUIEvent& operator=(const GUIEvent& other);
    ~GUIEvent();

    // Back to an empty event: kIgnore, every other field zero.
    void Reset();

    int type = kIgnore;
    Vector2f mousePosition{0, 0};
    Vector2f delta{0, 0};
    int button = 0;
    UInt32 modifiers = 0;
    float pressure = 0;
    int clickCount = 0;
    UInt16 character = 0;
    UInt16 keyCode = 0;
    // Null or a private copy, freed with the event.
    char* commandName = nullptr;
};

static_assert(offsetof(GUIEvent, modifiers) == 24 && offsetof(GUIEvent, character) == 36 &&
                  offsetof(GUIEvent, commandName) == 40 && sizeof(GUIEvent) == 48,
              "the managed Event mirrors this layout");
