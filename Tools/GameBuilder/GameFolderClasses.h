#pragma once
// The classes the game-folder builder writes: the builder's test asset and
// the engine's own classes, the script host's among them, with the object
// model started over them.

void RegisterGameFolderClasses();
