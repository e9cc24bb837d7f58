#pragma once
// The platform input layer on SDL2: turns the window's key, text, mouse,
// focus and joystick events into input manager state and GUI events, and
// reports the mouse and the joysticks before every frame. The shell's event
// loop hands every SDL event to InputProcessEvent. Main thread only.

#include "Runtime/GUI/GUIEvent.h"
#include "Runtime/Input/KeyNames.h"

#include <SDL2/SDL_events.h>

#include <string>

// Starts SDL's joystick and event subsystems and builds the key table;
// InputShutdown closes the joysticks.
void InputInit();
void InputShutdown();

// Takes the event when it is input (keys, text, mouse, focus, joysticks)
// and answers whether it did.
bool InputProcessEvent(const SDL_Event& event);

// Before every frame, in this order.
void UpdateMouseDelta();
void UpdateMousePosition();

// Re-synchronises all input state: commits pending text composition, drops
// the accumulated motion and the queued joystick events, and resets the
// input manager. Runs on focus changes, resolution switches, level loads,
// joystick plug-ins and when the player resumes.
void ResetInputOSX();
void ResetInput();
// Commits the composition string as typed characters.
void FlushTextComposition();
// How the layer makes the input method drop its composition when a key or
// a click commits it (SDL_ClearComposition unless a test replaces it).
using CompositionReset = void (*)();
void SetCompositionReset(CompositionReset reset);

// The key code of an SDL scancode; 0 for none.
KeyCode SDLScancodeToKey(int scancode);
// The window key table: physical keys give their unshifted US character
// or control key, then the layout (scancode to SDL keycode) is laid over
// it: printable ASCII gives its own code, other characters take the world
// key codes from 160 in scancode order, and the keypad keeps its codes.
using KeyboardLayout = SDL_Keycode (*)(SDL_Scancode scancode);
void BuildKeyTable(KeyboardLayout layout);

// A key event's fix-ups: control drops the character, keypad keys lose the
// function-key bit, editing and function keys gain it and lose the
// character, and return types a line feed.
void SetupKeyEvent(GUIEvent& event, UInt16 character, KeyCode key);
// SDL's modifier state as GUIEvent modifiers.
UInt32 ConvertModifierFlags(Uint16 sdlModifiers);
