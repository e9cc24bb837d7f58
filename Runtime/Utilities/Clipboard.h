#pragma once
// The system clipboard's plain text, through SDL. Without SDL's video
// subsystem (batch mode) there is no clipboard: reads give empty text and
// writes are ignored. Main thread only.

#include <string>

// Empty when the clipboard holds no text; text that is not valid UTF-8 is
// reported and read as empty.
std::string GetClipboardText();
// Replaces the clipboard's contents with the text up to its first NUL.
void SetClipboardText(const std::string& text);
