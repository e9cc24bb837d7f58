/*
 * Reads networking settings from the environment anew on each call, so nothing is cached.
 * ResolveServiceAddress turns the name from GetDefaultServiceHost into an address, and
 * GetBindAddress does the same for its own variable.
 */
#include "Runtime/Network/NetworkServiceHosts.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cstdlib>

std::string GetDefaultServiceHost(NetworkService service)
{
    // Indexed by NetworkService, so the order must match the enumerators.
    static const char* const kVariables[] = {"MIVRA_MASTER_SERVER_HOST", "MIVRA_FACILITATOR_HOST",
                                             "MIVRA_CONNECTION_TESTER_HOST", "MIVRA_PROXY_HOST"};
    const char* host = std::getenv(kVariables[service]);
    return host != nullptr ? std::string(host) : std::string();
}

bool ResolveServiceAddress(NetAddress& address, NetworkService service)
{
    if (address.binaryAddress != 0)
        return true;
    const std::string host = GetDefaultServiceHost(service);
    // Resolving into a copy leaves the caller's address alone on failure, and its port alone on
    // success.
    NetAddress resolved = address;
    // Only a host, never a port, comes from the setting.
    if (host.empty() || host.find(':') != std::string::npos || !resolved.FromString(host))
        return false;
    address.binaryAddress = resolved.binaryAddress;
    return true;
}

bool GetBindAddress(std::uint32_t& address)
{
    const char* text = std::getenv("MIVRA_BIND_ADDRESS");
    // Set before any return, so a failure leaves 0 behind too; the result tells it from a wish for
    // every interface.
    address = 0;
    if (text == nullptr || *text == '\0')
        return true;
    NetAddress bound;
    if (std::string(text).find(':') != std::string::npos || !bound.FromString(text))
    {
        ErrorString(FormatString("MIVRA_BIND_ADDRESS '%s' names no IPv4 address to bind to.", text));
        return false;
    }
    address = bound.binaryAddress;
    return true;
}

int GetSimulationPreset()
{
    const char* text = std::getenv("MIVRA_NETWORK_SIMULATION");
    // Text that doesn't start with a number gives 0, the same as unset.
    return text != nullptr ? std::atoi(text) : 0;
}
