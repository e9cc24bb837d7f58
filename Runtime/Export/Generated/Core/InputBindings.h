#pragma once
// The internal calls of the static script class Input, answered from the
// player's input manager; registered with the base-class bindings.

void RegisterInputBindings();
