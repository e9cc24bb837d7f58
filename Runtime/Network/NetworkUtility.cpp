#include "Runtime/Network/NetworkUtility.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <ctime>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// The first octet goes into the top byte, so numeric order matches address order: octets 10, 0, 0,
// 1 give 0x0A000001.
constexpr std::uint32_t Address(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return (a << 24) | (b << 16) | (c << 8) | d;
}

struct Range
{
    // Both ends belong to the range.
    std::uint32_t first;
    std::uint32_t last;
};

constexpr Range kPrivateRanges[] = {
    {Address(10, 0, 0, 1), Address(10, 255, 255, 254)},
    {Address(169, 254, 0, 1), Address(169, 254, 255, 254)},
    {Address(172, 16, 0, 1), Address(172, 31, 255, 254)},
    {Address(192, 168, 0, 1), Address(192, 168, 255, 254)},
    {Address(127, 0, 0, 1), Address(127, 0, 0, 1)},
};
} // namespace

std::int64_t WallClockSeconds()
{
    return std::int64_t(std::time(nullptr));
}

std::string GetLocalIP(const std::string& publicAddress)
{
    const int socketHandle = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socketHandle < 0)
    {
        std::perror("GetLocalIP: Error setting socket");
        return "0.0.0.0";
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(80);
    std::string result = "0.0.0.0";
    // Connecting makes the system choose a route and give the socket that route's source address,
    // which getsockname then reads.
    if (inet_pton(AF_INET, publicAddress.c_str(), &target.sin_addr) != 1 ||
        connect(socketHandle, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0)
        std::perror("GetLocalIP: Error during connect");
    else
    {
        sockaddr_in own{};
        socklen_t length = sizeof(own);
        char text[INET_ADDRSTRLEN] = {};
        if (getsockname(socketHandle, reinterpret_cast<sockaddr*>(&own), &length) != 0)
            std::perror("GetLocalIP: Error using getsockname");
        else if (inet_ntop(AF_INET, &own.sin_addr, text, sizeof(text)) != nullptr)
            result = text;
    }
    // Reached from both branches, so the socket doesn't leak.
    close(socketHandle);
    return result;
}

std::vector<std::uint32_t> GetInterfaceAddresses()
{
    std::vector<std::uint32_t> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        std::perror("Error getting interface addresses");
        return addresses;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        // ifa_addr can be null, so it is tested before the family is read; the family test makes
        // the sockaddr_in cast below valid.
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 ||
            entry->ifa_addr->sa_family != AF_INET)
            continue;
        addresses.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr));
    }
    freeifaddrs(list);
    return addresses;
}

std::vector<std::string> GetIPs(const std::vector<std::uint32_t>& addresses)
{
    constexpr std::size_t kMaximumAddresses = 10;
    std::vector<std::string> texts;
    for (const std::uint32_t address : addresses)
    {
        const in_addr networkOrder{htonl(address)};
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &networkOrder, text, sizeof(text)) == nullptr ||
            std::string(text) == "127.0.0.1")
            continue;
        texts.push_back(text);
        // Skipped addresses don't count towards the limit.
        if (texts.size() == kMaximumAddresses)
            break;
    }
    return texts;
}

bool IsPublicAddress(std::uint32_t address)
{
    // An address that starts with 172 and has 20 as its second octet falls inside the range from
    // 16 to 31, so none_of gives false and it isn't public.
    return std::none_of(std::begin(kPrivateRanges), std::end(kPrivateRanges),
                        [address](const Range& range)
                        { return address >= range.first && address <= range.last; });
}

bool HavePublicAddress(const std::vector<std::uint32_t>& addresses)
{
    // An empty list gives false.
    return std::any_of(addresses.begin(), addresses.end(), &IsPublicAddress);
}
