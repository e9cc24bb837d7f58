#pragma once
// The kit's height field: a grid of 16-bit samples that height-field shapes
// collide with. Bullet reads the caller's samples in place while it runs
// (a copy of a large terrain costs more than loading it), so they must
// outlive every shape made from the field; after they change or move, reload
// the field and make its shapes again.

#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <memory>

class btCollisionShape;

class KitHeightField
{
public:
    // rows along x, columns along z; samples row-major (row x, column z).
    KitHeightField(int rows, int columns, const std::int16_t* samples);
    void Reload(int rows, int columns, const std::int16_t* samples);

    int GetRows() const { return m_Rows; }
    int GetColumns() const { return m_Columns; }
    std::int16_t GetMinSample() const { return m_Min; }
    std::int16_t GetMaxSample() const { return m_Max; }

    // A shape whose origin is the grid's first sample: row x lies at
    // x * rowScale, column z at z * columnScale, a sample s at s * heightScale.
    // The quads split along the diagonal from (x, z) to (x + 1, z + 1).
    std::unique_ptr<btCollisionShape> CreateShape(const Vector3f& scale) const;

private:
    int m_Rows = 0;
    int m_Columns = 0;
    std::int16_t m_Min = 0;
    std::int16_t m_Max = 0;
    const std::int16_t* m_Samples = nullptr;
};
