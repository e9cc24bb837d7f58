#pragma once
// Screen: the display's modes, the view's size, deferred resolution and
// fullscreen changes, and the cursor.

void RegisterScreenBindings();
