#pragma once
// The default hosts of the outside services networking talks to: the master
// server, the NAT facilitator, the connection tester and the proxy. They are
// settings, empty unless the environment names them
// (MIVRA_MASTER_SERVER_HOST, MIVRA_FACILITATOR_HOST,
// MIVRA_CONNECTION_TESTER_HOST, MIVRA_PROXY_HOST); an address whose IPv4
// part is 0 stands for the service's default host.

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
