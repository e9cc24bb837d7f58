#pragma once
// Every family's script bindings: the player installs their registrars in the
// script host's slots before the script runtime starts, and their part of
// the shut-down.

void InstallScriptBindings();
