#pragma once
// Operating-system helpers of networking that bypass the kit: the machine's
// own addresses and whether one of them is public.

#include <cstdint>
#include <string>
#include <vector>

// Whole seconds of the wall clock.
std::int64_t WallClockSeconds();

// The address of the route to the internet (a UDP socket connected to the
// given public address, which sends nothing); "0.0.0.0" without a route.
std::string GetLocalIP(const std::string& publicAddress = "8.8.8.8");
// The IPv4 addresses, in host order, of the interfaces that are up.
std::vector<std::uint32_t> GetInterfaceAddresses();
// At most ten of those addresses as dotted text, without "127.0.0.1".
std::vector<std::string>
GetIPs(const std::vector<std::uint32_t>& hostOrderAddresses = GetInterfaceAddresses());
// Whether an address lies outside the private, link-local and loopback ranges.
bool IsPublicAddress(std::uint32_t hostOrderAddress);
bool HavePublicAddress(const std::vector<std::uint32_t>& hostOrderAddresses = GetInterfaceAddresses());
