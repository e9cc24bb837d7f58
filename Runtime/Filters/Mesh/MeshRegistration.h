#pragma once
// Attaches the Mesh class to the all-classes table. The player's start-up
// calls it, with the other libraries' counterparts, before RegisterAllClasses.

void AttachMeshClasses();
