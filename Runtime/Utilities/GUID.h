#pragma once
// A 128-bit globally unique identifier and its 32-digit text form.

#include <compare>
#include <cstdint>
#include <string>

struct GUID
{
    // Serialized as the type "GUID" with the fields "data[0]" to "data[3]" ("UInt32").
    std::uint32_t data[4];

    GUID() : data{0, 0, 0, 0} {}
    GUID(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) : data{a, b, c, d} {}

    // Fills the GUID with a new random (version 4) UUID whose bytes 0-3, 4-7,
    // 8-11 and 12-15 become the words, each read little-endian.
    void Init();
    // The all-zero GUID means none.
    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }

    auto operator<=>(const GUID&) const = default;

    static const char* GetTypeString() { return "GUID"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
};

// 32 lowercase hex digits, eight per word from data[0] on, each word's least
// significant digit first: a word that reads 12345678 in hex gives "87654321".
std::string GUIDToString(const GUID& guid);
// The same characters into a caller's buffer of 32, without a terminating NUL.
void GUIDToHexChars(const GUID& guid, char* characters);
// The GUID of exactly that form; the all-zero GUID for any other text
// (other lengths, uppercase or non-hex characters).
GUID ParseGUID(const std::string& text);
