/*
 * Makes, prints and parses 128-bit identifiers held as four 32-bit words. Init draws 16 random
 * bytes and packs them into words, and the two text functions share one digit order, so ParseGUID
 * undoes GUIDToString. Failure in either direction yields the all-zero GUID.
 */
#include "Runtime/Utilities/GUID.h"

#include "Runtime/Utilities/LogAssert.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace
{
const char kHexDigits[] = "0123456789abcdef";

bool FillRandom(std::uint8_t* bytes, std::size_t count)
{
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on with what is left.
    while (count > 0)
    {
        ssize_t got = getrandom(bytes, count, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}
} // namespace

void GUID::Init()
{
    std::uint8_t bytes[16];
    if (!FillRandom(bytes, sizeof(bytes)))
    {
        ReportLogMessage("Failed to create a GUID: no random bytes available", errno, __FILE__, __LINE__,
                         kLogModeError, 0, 0);
        *this = GUID();
        return;
    }
    // Byte 6 is the third byte of word 1, so its high half becomes character 13 of the text,
    // always '4'.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    for (int word = 0; word < 4; ++word)
    {
        const std::uint8_t* b = bytes + word * 4;
        data[word] = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
}

void GUIDToHexChars(const GUID& guid, char* characters)
{
    for (int word = 0; word < 4; ++word)
        for (int digit = 0; digit < 8; ++digit)
            characters[word * 8 + digit] = kHexDigits[(guid.data[word] >> (4 * digit)) & 0xF];
}

std::string GUIDToString(const GUID& guid)
{
    std::string text(32, '0');
    GUIDToHexChars(guid, text.data());
    return text;
}

GUID ParseGUID(const std::string& text)
{
    if (text.size() != 32)
        return GUID();
    GUID guid;
    for (int i = 0; i < 32; ++i)
    {
        const char* found = std::strchr(kHexDigits, text[i]);
        // strchr also matches the terminator of kHexDigits, so a NUL in the text would otherwise
        // pass as digit 16.
        if (text[i] == '\0' || found == nullptr)
            return GUID();
        guid.data[i / 8] |= static_cast<std::uint32_t>(found - kHexDigits) << (4 * (i % 8));
    }
    return guid;
}
