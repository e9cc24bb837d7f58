#pragma once
// The static script classes Input, Random and PlayerPrefs: registered with
// the base-class bindings.

void RegisterInputBindings();
void RegisterRandomBindings();
void RegisterPlayerPrefsBindings();
