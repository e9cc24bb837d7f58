/*
 * Chooses the swap at compile time from the size of the type, so that one call serves integers and
 * floating-point values alike.
 */
#pragma once
// Reverses the byte order of one value of 1, 2, 4 or 8 bytes in place.

#include <cstdint>
#include <cstring>
#include <type_traits>

template <class T> inline void SwapEndianBytes(T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
    // A one-byte value matches no branch and stays as it is.
    if constexpr (sizeof(T) == 2)
    {
        // Copied through an integer with memcpy, which keeps to the aliasing rules; 0x1234 becomes
        // 0x3412.
        std::uint16_t bits;
        std::memcpy(&bits, &value, 2);
        bits = __builtin_bswap16(bits);
        std::memcpy(&value, &bits, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        bits = __builtin_bswap32(bits);
        std::memcpy(&value, &bits, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &value, 8);
        bits = __builtin_bswap64(bits);
        std::memcpy(&value, &bits, 8);
    }
}
