#pragma once
// Attaches the renderer component classes to the all-classes table; the
// player's start-up calls it before RegisterAllClasses.

void AttachFilterClasses();
