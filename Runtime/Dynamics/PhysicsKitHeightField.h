#pragma once
// The kit's height field: a grid of 16-bit samples that height-field shapes
// collide with. Bullet reads the samples while it runs, so the height field
// owns them for as long as any shape uses it; reloading rewrites them, and
// the shapes made from it must be made again afterwards.

#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <memory>
#include <vector>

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
    // Bullet's order: x fastest.
    std::vector<std::int16_t> m_Samples;
};
