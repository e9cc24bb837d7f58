#include "Runtime/Filters/Mesh/PackedBitVector.h"

#include "Runtime/Math/Quaternion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <emmintrin.h>
#include <immintrin.h>
#include <limits>
#include <utility>

namespace
{
UInt32 MaxValue(int bits)
{
    return PackedBitReader::MaxValue(bits);
}

size_t PackedByteCount(UInt64 items, int bits)
{
    return static_cast<size_t>((items * static_cast<UInt64>(bits) + 7) / 8);
}

bool HoldsItems(UInt32 items, UInt8 bits, const PackedBytes& data)
{
    return bits <= 32 && data.size() >= PackedByteCount(items, bits);
}

// Values are ORed in, least significant bit first, into zeroed bytes.
class BitWriter
{
public:
    explicit BitWriter(PackedBytes& data) : m_Data(data.data()) {}
    void Write(UInt32 value, int bits)
    {
        while (bits > 0)
        {
            const int shift = static_cast<int>(m_Bit & 7);
            const int n = std::min(8 - shift, bits);
            m_Data[m_Bit >> 3] |= static_cast<UInt8>((value & MaxValue(n)) << shift);
            value >>= n;
            bits -= n;
            m_Bit += static_cast<size_t>(n);
        }
    }

private:
    UInt8* m_Data;
    size_t m_Bit = 0;
};

template <class T> void PackValues(PackedBitVector& vector, const T* values, size_t count)
{
    UInt32 largest = 0;
    for (size_t i = 0; i < count; ++i)
        largest = std::max<UInt32>(largest, values[i]);
    // Exactly the bits of the largest value: a float log2 falls short above 2^24.
    const int bits = std::bit_width(largest);
    vector.m_BitSize = static_cast<UInt8>(bits);
    vector.m_NumItems = static_cast<UInt32>(count);
    vector.m_Data.assign(PackedByteCount(count, bits), 0);
    BitWriter writer(vector.m_Data);
    for (size_t i = 0; i < count; ++i)
        writer.Write(values[i], bits);
}

// Groups of eight items fill exactly `kBits` bytes, so within a group each
// item's byte and shift are constants: one load, shift and mask apiece.
template <int kBits> size_t UnpackWholeGroups(const UInt8* first, size_t groups, UInt32* out)
{
    constexpr UInt64 kMask = kBits >= 32 ? 0xFFFFFFFFu : (UInt64(1) << kBits) - 1;
    for (size_t g = 0; g < groups; ++g, first += kBits, out += 8)
    {
        if constexpr (kBits == 1)
        {
            // Each bit of the byte picked out in its own lane.
            const __m128i byte = _mm_set1_epi32(*first);
            const __m128i low = _mm_setr_epi32(1, 2, 4, 8), high = _mm_setr_epi32(16, 32, 64, 128);
            const __m128i one = _mm_set1_epi32(1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                             _mm_and_si128(_mm_cmpeq_epi32(_mm_and_si128(byte, low), low), one));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4),
                             _mm_and_si128(_mm_cmpeq_epi32(_mm_and_si128(byte, high), high), one));
        }
        // Whole bytes and words are widened eight at a time.
        else if constexpr (kBits == 8 || kBits == 16)
        {
            const __m128i zero = _mm_setzero_si128();
            const __m128i words =
                kBits == 8 ? _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first)), zero)
                           : _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(words, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(words, zero));
        }
        else
        {
            [&]<int... J>(std::integer_sequence<int, J...>)
            {
                (
                    [&]
                    {
                        UInt64 window;
                        std::memcpy(&window, first + J * kBits / 8, 8);
                        out[J] = static_cast<UInt32>((window >> (J * kBits % 8)) & kMask);
                    }(),
                    ...);
            }
            (std::make_integer_sequence<int, 8>{});
        }
    }
    return groups * 8;
}

template <int... kBits>
constexpr std::array<size_t (*)(const UInt8*, size_t, UInt32*), sizeof...(kBits)>
MakeGroupUnpackers(std::integer_sequence<int, kBits...>)
{
    return {&UnpackWholeGroups<kBits + 1>...};
}

// By bit size 1..32.
constexpr auto kGroupUnpackers = MakeGroupUnpackers(std::make_integer_sequence<int, 32>{});

// Up to 25 bits, each item lies in the four bytes at its first byte. A group
// reads 16 bytes from its start for its first four items and 16 from its
// middle byte for the others; each item's bytes are gathered into its lane,
// shifted by its own count and masked.
constexpr int kWideMaxBits = 25;

// How far past its start a group reads.
constexpr size_t WideGroupReach(int bits)
{
    return static_cast<size_t>(4 * bits / 8 + 16);
}

template <int kBits> struct WideGroupLayout
{
    static constexpr int kMiddle = 4 * kBits / 8;
    // Byte b of the gather: lane b / 16, item lane * 4 + (b % 16) / 4, its byte b % 4.
    static constexpr std::array<char, 32> kGather = []
    {
        std::array<char, 32> gather{};
        for (int b = 0; b < 32; ++b)
        {
            const int lane = b / 16, item = lane * 4 + (b % 16) / 4;
            gather[b] = static_cast<char>(item * kBits / 8 - lane * kMiddle + b % 4);
        }
        return gather;
    }();
    static constexpr std::array<int, 8> kShifts = []
    {
        std::array<int, 8> shifts{};
        for (int item = 0; item < 8; ++item)
            shifts[item] = item * kBits % 8;
        return shifts;
    }();
};

template <int kBits>
[[gnu::target("avx2")]] size_t UnpackWholeGroupsWide(const UInt8* first, size_t groups, UInt32* out)
{
    using Layout = WideGroupLayout<kBits>;
    const __m256i gather = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Layout::kGather.data()));
    const __m256i shifts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Layout::kShifts.data()));
    const __m256i mask = _mm256_set1_epi32(static_cast<int>((1u << kBits) - 1));
    for (size_t g = 0; g < groups; ++g, first += kBits, out += 8)
    {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + Layout::kMiddle));
        const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        const __m256i items = _mm256_srlv_epi32(_mm256_shuffle_epi8(bytes, gather), shifts);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_and_si256(items, mask));
    }
    return groups * 8;
}

template <int... kBits>
constexpr std::array<size_t (*)(const UInt8*, size_t, UInt32*), sizeof...(kBits)>
MakeWideGroupUnpackers(std::integer_sequence<int, kBits...>)
{
    return {&UnpackWholeGroupsWide<kBits + 1>...};
}

// Decodes the integers in the floats' place eight at a time, as four at a
// time; answers how many.
[[gnu::target("avx2")]] size_t DecodeEightAtATime(float* out, size_t count, float divisor, float start)
{
    const __m256 divisors = _mm256_set1_ps(divisor);
    const __m256 starts = _mm256_set1_ps(start);
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 q = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i)));
        _mm256_storeu_ps(out + i, _mm256_add_ps(_mm256_div_ps(q, divisors), starts));
    }
    return i;
}

// By bit size 1..25, where the processor has AVX2.
constexpr auto kWideGroupUnpackers = MakeWideGroupUnpackers(std::make_integer_sequence<int, kWideMaxBits>{});
bool HasAvx2()
{
    static const bool wide = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return wide;
}
} // namespace

void UnpackBits(const PackedBytes& bytes, size_t firstBit, int bits, size_t count, UInt32* out)
{
    const UInt8* data = bytes.data();
    const size_t size = bytes.size();
    size_t i = 0;
    // Byte-aligned groups whose last 8-byte window lies inside the data.
    if (bits > 0 && firstBit % 8 == 0 && firstBit / 8 + static_cast<size_t>(bits) + 7 <= size)
    {
        const size_t groups =
            std::min(count / 8, (size - firstBit / 8 - static_cast<size_t>(bits) - 7) / bits + 1);
        const size_t available = size - firstBit / 8;
        const size_t wideGroups = HasAvx2() && bits <= kWideMaxBits && available >= WideGroupReach(bits)
                                      ? std::min(groups, (available - WideGroupReach(bits)) / bits + 1)
                                      : 0;
        if (wideGroups > 0)
            i = kWideGroupUnpackers[bits - 1](data + firstBit / 8, wideGroups, out);
        i += kGroupUnpackers[bits - 1](data + firstBit / 8 + i / 8 * bits, groups - i / 8, out + i);
    }
    const UInt64 mask = PackedBitReader::MaxValue(bits);
    for (size_t bit = firstBit + i * static_cast<size_t>(bits); i < count;
         ++i, bit += static_cast<size_t>(bits))
    {
        const size_t byte = bit >> 3;
        UInt64 window = 0;
        if (byte < size)
            std::memcpy(&window, data + byte, std::min<size_t>(8, size - byte));
        out[i] = static_cast<UInt32>((window >> (bit & 7)) & mask);
    }
}

namespace
{
template <class T> void UnpackValues(const PackedBitVector& vector, T* out)
{
    ForEachPackedItem(vector.m_Data, 0, vector.m_BitSize, vector.m_NumItems,
                      [out](size_t i, UInt32 value) { out[i] = static_cast<T>(value); });
}

// The non-largest components of a quaternion: 9 bits for the one after the
// largest, 10 for the others.
int ComponentBits(int component, int largest)
{
    return component == (largest + 1) % 4 ? 9 : 10;
}
} // namespace

void PackedBitVector::PackInts(const UInt32* values, size_t count)
{
    PackValues(*this, values, count);
}

void PackedBitVector::PackUInt16(const UInt16* values, size_t count)
{
    PackValues(*this, values, count);
}

void PackedBitVector::UnpackInts(UInt32* out) const
{
    UnpackValues(*this, out);
}

void PackedBitVector::UnpackInts(UInt16* out) const
{
    UnpackValues(*this, out);
}

bool PackedBitVector::IsValid() const
{
    return HoldsItems(m_NumItems, m_BitSize, m_Data);
}

void PackedFloatVector::PackFloats(const float* values, size_t count, int bitSize, bool adjustBitSize)
{
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < count; ++i)
    {
        minimum = std::min(minimum, values[i]);
        maximum = std::max(maximum, values[i]);
    }
    m_Range = maximum - minimum;
    m_Start = minimum;
    // A range of 0 (or none) has no logarithm; its items decode to the start
    // whatever the bit size.
    if (adjustBitSize && m_Range > 0.0f && std::isfinite(m_Range))
        bitSize += static_cast<int>(std::ceil(std::log2(m_Range)));
    bitSize = std::clamp(bitSize, 0, 32);
    m_BitSize = static_cast<UInt8>(bitSize);
    m_NumItems = static_cast<UInt32>(count);
    m_Data.assign(PackedByteCount(count, bitSize), 0);

    const UInt32 maxValue = MaxValue(bitSize);
    const float scale = static_cast<float>(maxValue);
    const float inverseRange = 1.0f / m_Range;
    BitWriter writer(m_Data);
    for (size_t i = 0; i < count; ++i)
    {
        float t = (values[i] - m_Start) * inverseRange;
        t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
        const float scaled = t * scale;
        // At 32 bits the float product can round above the largest value.
        const UInt32 q = scaled >= 4294967295.0f ? maxValue : std::min(static_cast<UInt32>(scaled), maxValue);
        writer.Write(q, bitSize);
    }
}

void PackedFloatVector::UnpackFloats(float* out, size_t first, size_t count) const
{
    if (m_BitSize == 0)
    {
        std::fill(out, out + count, m_Start);
        return;
    }
    const float divisor = static_cast<float>(MaxValue(m_BitSize)) * (1.0f / m_Range);
    const float start = m_Start;
    const auto decode = [=](UInt32 q) { return static_cast<float>(q) / divisor + start; };
    if (m_BitSize > 24)
    {
        ForEachPackedItem(m_Data, first * m_BitSize, m_BitSize, count,
                          [=](size_t i, UInt32 q) { out[i] = decode(q); });
        return;
    }
    // The integers first, in the floats' place; then four at a time, which
    // rounds exactly as one at a time (they are exact as signed integers).
    UnpackBits(m_Data, first * m_BitSize, m_BitSize, count, reinterpret_cast<UInt32*>(out));
    const __m128 divisors = _mm_set1_ps(divisor);
    const __m128 starts = _mm_set1_ps(start);
    size_t i = HasAvx2() ? DecodeEightAtATime(out, count, divisor, start) : 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128 q = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i)));
        _mm_storeu_ps(out + i, _mm_add_ps(_mm_div_ps(q, divisors), starts));
    }
    for (; i < count; ++i)
    {
        UInt32 q;
        std::memcpy(&q, out + i, 4);
        out[i] = decode(q);
    }
}

bool PackedFloatVector::IsValid() const
{
    return HoldsItems(m_NumItems, m_BitSize, m_Data);
}

void PackedQuatVector::PackQuaternions(const Quaternionf* values, size_t count)
{
    m_NumItems = static_cast<UInt32>(count);
    m_Data.assign(4 * count, 0);
    BitWriter writer(m_Data);
    for (size_t i = 0; i < count; ++i)
    {
        const float c[4] = {values[i].x, values[i].y, values[i].z, values[i].w};
        int largest = 0;
        for (int k = 1; k < 4; ++k)
        {
            if (std::fabs(c[k]) > std::fabs(c[largest]))
                largest = k;
        }
        writer.Write(static_cast<UInt32>(largest) | (c[largest] < 0.0f ? 4u : 0u), 3);
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const int bits = ComponentBits(k, largest);
            const float t = std::clamp((c[k] + 1.0f) * 0.5f, 0.0f, 1.0f);
            writer.Write(static_cast<UInt32>(t * static_cast<float>(MaxValue(bits))), bits);
        }
    }
}

void PackedQuatVector::UnpackQuaternions(Quaternionf* out) const
{
    PackedBitReader reader(m_Data, 0, 0);
    for (UInt32 i = 0; i < m_NumItems; ++i)
    {
        const UInt32 header = reader.Next(3);
        const int largest = static_cast<int>(header & 3);
        float c[4];
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const int bits = ComponentBits(k, largest);
            c[k] = static_cast<float>(reader.Next(bits) / (static_cast<double>(MaxValue(bits)) * 0.5) - 1.0);
            sum += c[k] * c[k];
        }
        // Corrupt data can give a sum above 1; its square root would be NaN.
        c[largest] = std::sqrt(std::max(0.0f, 1.0f - sum));
        if (header & 4)
            c[largest] = -c[largest];
        out[i] = Quaternionf(c[0], c[1], c[2], c[3]);
    }
}

bool PackedQuatVector::IsValid() const
{
    return m_Data.size() >= 4 * static_cast<size_t>(m_NumItems);
}
