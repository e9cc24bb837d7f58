#pragma once
// The registrar of the graphics scripting classes' internal calls.

void RegisterGraphicsBindings();
