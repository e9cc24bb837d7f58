#include "Runtime/Dynamics/PhysicsKitHeightField.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>

namespace
{
// Bullet centres a height field on its bounds; the compound puts the grid's
// first sample back at the shape's origin. It owns the height field.
class PlacedHeightField : public btCompoundShape
{
public:
    explicit PlacedHeightField(std::unique_ptr<btHeightfieldTerrainShape> shape, const btVector3& offset)
        : btCompoundShape(false, 1), m_Shape(std::move(shape))
    {
        addChildShape(btTransform(btQuaternion::getIdentity(), offset), m_Shape.get());
    }

private:
    std::unique_ptr<btHeightfieldTerrainShape> m_Shape;
};
} // namespace

KitHeightField::KitHeightField(int rows, int columns, const std::int16_t* samples)
{
    Reload(rows, columns, samples);
}

void KitHeightField::Reload(int rows, int columns, const std::int16_t* samples)
{
    m_Rows = std::max(rows, 0);
    m_Columns = std::max(columns, 0);
    m_Samples.resize(std::size_t(m_Rows) * std::size_t(m_Columns));
    // Transposed a band of rows at a time: the band's rows are read in step
    // and each column of the band is written as one short run.
    constexpr int kBand = 16;
    for (int x0 = 0; x0 < m_Rows; x0 += kBand)
    {
        const int x1 = std::min(x0 + kBand, m_Rows);
        for (int z = 0; z < m_Columns; ++z)
        {
            std::int16_t* column = &m_Samples[std::size_t(z) * m_Rows];
            for (int x = x0; x < x1; ++x)
                column[x] = samples[std::size_t(x) * m_Columns + z];
        }
    }
    const auto [lo, hi] = std::minmax_element(m_Samples.begin(), m_Samples.end());
    m_Min = m_Samples.empty() ? 0 : *lo;
    m_Max = m_Samples.empty() ? 0 : *hi;
}

std::unique_ptr<btCollisionShape> KitHeightField::CreateShape(const Vector3f& scale) const
{
    if (m_Rows < 2 || m_Columns < 2)
        return nullptr;
    const float lo = m_Min * scale.y;
    const float hi = m_Max * scale.y;
    // Flipped quad edges: the diagonal from (x, z) to (x + 1, z + 1), as the
    // height queries interpolate.
    auto shape = std::make_unique<btHeightfieldTerrainShape>(m_Rows, m_Columns, m_Samples.data(), scale.y, lo,
                                                             hi, 1, true);
    shape->setLocalScaling(btVector3(scale.x, 1.0f, scale.z));
    const btVector3 offset((m_Rows - 1) * scale.x * 0.5f, (lo + hi) * 0.5f, (m_Columns - 1) * scale.z * 0.5f);
    return std::make_unique<PlacedHeightField>(std::move(shape), offset);
}
