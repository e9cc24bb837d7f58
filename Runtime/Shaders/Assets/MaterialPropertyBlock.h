#pragma once
// A short list of property values that a renderer applies to a material's
// runtime sheet just before drawing, so that objects sharing a material can
// differ without material instances. Entries are encoded back to back in a
// fixed buffer; a name added twice is stored twice and the later one wins.

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class Material;

class MaterialPropertyBlock
{
public:
    // The entry bytes of a block: twelve floats, six vectors or two matrices.
    static constexpr int kBufferSize = 144;
    // The tree renderer's blocks: room for a mesh tree's six entries, a
    // matrix, three vectors and two floats.
    static constexpr int kMeshTreeBufferSize = 168;
    enum Kind
    {
        kFloat = 0,
        kVector = 1,
        kMatrix = 2,
    };

    // One reference, held by the creator; capacity is kBufferSize or
    // kMeshTreeBufferSize.
    static MaterialPropertyBlock* Create(int capacity = kBufferSize);
    // A new block, one reference, with the source's entries and capacity.
    static MaterialPropertyBlock* CreateCopy(const MaterialPropertyBlock& source);
    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the block when the last holder lets go.
    void Release();

    void Clear() { m_UsedSize = 0; }
    // False, leaving the block as it was, when the entry does not fit.
    bool AppendEntry(const void* bytes, int length);
    bool AddFloat(FastPropertyName name, float value);
    bool AddVector(FastPropertyName name, const Vector4f& value);
    bool AddMatrix(FastPropertyName name, const Matrix4x4f& value);

    // Builds the material's runtime sheet when it has none, then sets each
    // entry in it; the saved properties are not touched.
    void ApplyTo(Material& material) const;

    int GetUsedSize() const { return m_UsedSize; }

private:
    explicit MaterialPropertyBlock(int capacity) : m_Capacity(capacity) {}
    ~MaterialPropertyBlock() = default;
    template <class Value> bool AddEntry(FastPropertyName name, Kind kind, const Value& value);

    std::uint8_t m_Buffer[kMeshTreeBufferSize];
    int m_Capacity;
    int m_UsedSize = 0;
    // Atomic rather than locked: the last holder frees the block, and a
    // lock inside it could not outlive it.
    std::atomic<int> m_ReferenceCount{1};
};
