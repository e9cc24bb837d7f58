#pragma once
// Start-up, before RegisterAllClasses: attaches the network manager and the
// network view to the all-classes table.

void AttachNetworkClasses();
