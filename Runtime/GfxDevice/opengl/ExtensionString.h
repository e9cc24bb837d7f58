#pragma once
// Blank-separated extension lists, as GL and EGL report them.

// Whether the list names the extension as a whole word. An empty name, or
// one holding a blank, is never found; a null list holds nothing.
bool ExtensionListHas(const char* list, const char* name);
