#pragma once
// GL: scripts draw straight through the graphics device, in immediate mode,
// with their own matrices, viewport and clears.

void RegisterImmediateDrawingBindings();
