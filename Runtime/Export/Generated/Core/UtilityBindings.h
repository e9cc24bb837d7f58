#pragma once
// The static script classes Random and PlayerPrefs: registered with the
// base-class bindings.

void RegisterRandomBindings();
void RegisterPlayerPrefsBindings();
