#pragma once
// The input table of the start-up configuration dialog: one row per half of
// every key and joystick axis, and the capture of a new key or joystick axis
// for a cell, which changes the axis at once and saves it in the player
// preferences. Main thread.

#include "Runtime/Input/KeyNames.h"

#include <SDL.h>

#include <string>

class InputAxis;

enum InputColumn
{
    kInputNameColumn,
    kInputPrimaryColumn,
    kInputAlternativeColumn,
};

// The axis of a row, or none; `negative` tells which half.
InputAxis* FindInputRow(int row, bool& negative);
int GetInputRowCount();
std::string GetInputCellText(int row, InputColumn column);
// Captures the cell's new key or joystick axis and saves it. Cells are never
// edited in place, so this always answers false.
bool EditInputCell(int row, InputColumn column);

// Waits for a frame with a new key (the ones held when the capture starts
// do not count) and answers it. A quit or a window close cancels, which
// answers false.
bool CaptureKey(const std::string& name, KeyCode& key);
// Waits for a joystick axis to move by 0.3 from where it was; escape or the
// left mouse button cancel, as a quit or window close does, which answers false.
bool CaptureJoystickAxis(const std::string& name, int& joystick, int& axis);
// One frame of input. False on a quit or a window close: those end the
// capture and, unless the capture's own window closed, go back on the queue.
bool PollInputForCapture(Uint32 captureWindow = 0);
