#pragma once
// The networking settings the environment gives. The default hosts of the
// outside services networking talks to: the master server, the NAT
// facilitator, the connection tester and the proxy, empty unless the
// environment names them (MIVRA_MASTER_SERVER_HOST, MIVRA_FACILITATOR_HOST,
// MIVRA_CONNECTION_TESTER_HOST, MIVRA_PROXY_HOST); an address whose IPv4
// part is 0 stands for the service's default host. The address the kit's
// sockets bind to (MIVRA_BIND_ADDRESS, every interface when unset), and the
// network simulation preset (MIVRA_NETWORK_SIMULATION, off when unset).

#include "Runtime/Network/NetPeer.h"

#include <string>

enum NetworkService
{
    kMasterServerService,
    kFacilitatorService,
    kConnectionTesterService,
    kProxyService,
};

std::string GetDefaultServiceHost(NetworkService service);

// Fills in the default host of the service when the address's IPv4 part is
// 0, keeping the port; false when that host does not resolve (the address
// is then left as it was).
bool ResolveServiceAddress(NetAddress& address, NetworkService service);

// The IPv4 address in network order, 0 for every interface; false, with a
// report, when the setting names nothing that resolves.
bool GetBindAddress(std::uint32_t& address);

// The preset of NetworkManager::SetSimulation, 0 (off) when unset.
int GetSimulationPreset();
