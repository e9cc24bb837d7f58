#pragma once
// The classes the game-folder builder writes: the builder's test asset and
// the engine's own classes, the script host's among them. The script runtime
// is not started, so script behaviours are written without script instances.

void RegisterGameFolderClasses();
