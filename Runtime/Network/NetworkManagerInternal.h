#pragma once
// For the network manager's sources: the protocol's version, every group,
// a message's identifier, and the password proof a client behind the proxy
// shows.

#include "Runtime/Network/NetworkManager.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int kProtocolVersion = 1;
constexpr std::uint32_t kAllGroups = ~0u;

// A timestamped message's own identifier follows the stamp's identifier and
// eight bytes; one too short to hold it keeps the stamp's.
inline std::uint8_t MessageIdentifierOf(const std::vector<std::uint8_t>& data)
{
    return data.front() == kNetTimestamp && data.size() > 9 ? data[9] : data.front();
}

// What a client behind the proxy shows for the server's password: bound to
// the server's nonce and the client's address, so that it is worth nothing
// to anyone else, nor a second time.
inline NetPasswordProof ProvePassword(const std::string& password, const NetNonce& nonce,
                                      const NetAddress& client)
{
    NetBitStream covered;
    covered.WriteBytes(nonce.data(), nonce.size());
    WriteInvertedAddress(covered, client);
    return MakePasswordProof(password, covered.GetData(), covered.GetByteCount());
}
