#pragma once

// Start-up, before RegisterAllClasses: attaches the physics classes.
void AttachDynamicsClasses();
