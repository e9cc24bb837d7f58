#pragma once

// The internal calls of Font: its material, its characters and the names of
// a dynamic font.
void RegisterFontBindings();
