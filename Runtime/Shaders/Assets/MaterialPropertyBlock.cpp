/*
 * Packs property overrides into a byte buffer of limited capacity and replays them into a
 * material's runtime sheet. An entry is a name index, a kind and the raw value, with no stored
 * length, so AddEntry and ApplyTo must agree on the size of each kind.
 */
#include "Runtime/Shaders/Assets/MaterialPropertyBlock.h"

#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/Shaders/Assets/Material.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kHeaderSize = 8;
static_assert(sizeof(Vector4f) == 16 && sizeof(Matrix4x4f) == 64, "entry sizes are 24 and 72 bytes");
} // namespace

// The capacity is in bytes; a negative one becomes 0, and such a block refuses every entry.
MaterialPropertyBlock* MaterialPropertyBlock::Create(int capacity)
{
    return new MaterialPropertyBlock(std::clamp(capacity, 0, kMeshTreeBufferSize));
}

MaterialPropertyBlock* MaterialPropertyBlock::CreateCopy(const MaterialPropertyBlock& source)
{
    MaterialPropertyBlock* block = Create(source.m_Capacity);
    std::memcpy(block->m_Buffer, source.m_Buffer, static_cast<std::size_t>(source.m_UsedSize));
    block->m_UsedSize = source.m_UsedSize;
    return block;
}

void MaterialPropertyBlock::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) <= 1)
        delete this;
}

bool MaterialPropertyBlock::AppendEntry(const void* bytes, int length)
{
    // An entry fits whole or not at all: with capacity 30, a 24-byte vector fits, and a 12-byte
    // float after it is refused.
    if (length < 0 || m_UsedSize + length > m_Capacity)
        return false;
    std::memcpy(m_Buffer + m_UsedSize, bytes, static_cast<std::size_t>(length));
    m_UsedSize += length;
    return true;
}

template <class Value>
bool MaterialPropertyBlock::AddEntry(FastPropertyName name, Kind kind, const Value& value)
{
    std::uint8_t entry[kHeaderSize + sizeof(Value)];
    const std::int32_t header[2] = {name.index, kind};
    std::memcpy(entry, header, kHeaderSize);
    std::memcpy(entry + kHeaderSize, &value, sizeof(Value));
    return AppendEntry(entry, static_cast<int>(sizeof(entry)));
}

bool MaterialPropertyBlock::AddFloat(FastPropertyName name, float value)
{
    return AddEntry(name, kFloat, value);
}

bool MaterialPropertyBlock::AddVector(FastPropertyName name, const Vector4f& value)
{
    return AddEntry(name, kVector, value);
}

bool MaterialPropertyBlock::AddMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    return AddEntry(name, kMatrix, value);
}

// Writes only the sheet, so the overrides are neither saved nor kept past a rebuild.
void MaterialPropertyBlock::ApplyTo(Material& material) const
{
    ShaderLang::PropertySheet& sheet = material.GetProperties();
    int position = 0;
    // A float then a vector are read at 0 and 12, ending at 36. An unknown kind stops the walk,
    // since its length can't be told.
    while (position + kHeaderSize <= m_UsedSize)
    {
        std::int32_t header[2];
        std::memcpy(header, m_Buffer + position, kHeaderSize);
        FastPropertyName name;
        name.index = header[0];
        const std::uint8_t* value = m_Buffer + position + kHeaderSize;
        if (header[1] == kFloat)
        {
            float f;
            std::memcpy(&f, value, sizeof(f));
            sheet.SetFloat(name, f);
            position += kHeaderSize + static_cast<int>(sizeof(f));
        }
        else if (header[1] == kVector)
        {
            Vector4f v;
            std::memcpy(&v, value, sizeof(v));
            sheet.SetVector(name, v);
            position += kHeaderSize + static_cast<int>(sizeof(v));
        }
        else if (header[1] == kMatrix)
        {
            Matrix4x4f m;
            std::memcpy(&m, value, sizeof(m));
            sheet.SetMatrix(name, m);
            position += kHeaderSize + static_cast<int>(sizeof(m));
        }
        else
            break;
    }
}
