#pragma once
// The internal calls of Network, NetworkPlayer, NetworkViewID, NetworkView,
// BitStream, Ping and MasterServer; the networking registrar registers them.

void RegisterNetworkBindings();
// MasterServer, registered with the others.
void RegisterMasterServerBindings();
