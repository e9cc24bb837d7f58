#pragma once
// Attaches the classes built in this library to the all-classes table. The
// player's start-up calls it, with the other libraries' counterparts, before
// RegisterAllClasses.

void AttachCameraClasses();
