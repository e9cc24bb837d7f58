#pragma once
// Attaches the animation classes to the all-classes table; the player's
// start-up calls it before RegisterAllClasses.

void AttachAnimationClasses();
