#pragma once
// Attaches the player's settings managers (time, build and player settings)
// to the all-classes table. Engine start-up and the game builder call it,
// with the other libraries' counterparts, before RegisterAllClasses.

void AttachPlayerManagerClasses();
