#pragma once
// The internal calls of Network, NetworkPlayer, NetworkViewID and
// NetworkView; the networking registrar registers them.

void RegisterNetworkBindings();
