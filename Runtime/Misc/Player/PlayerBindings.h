#pragma once
// The internal calls of the player: the script host's own and the
// application's quit calls. Installed before the script runtime starts.

void InstallPlayerInternalCalls();
