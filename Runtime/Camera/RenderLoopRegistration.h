#pragma once
// Attaches the classes built in this library to the all-classes table; the
// player's start-up calls it before RegisterAllClasses.

void AttachRenderLoopClasses();
