#include "Runtime/Dynamics/PhysicsKitHeightField.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cstring>

namespace
{
// Bullet centres a height field on its bounds and reads its samples with
// the first index fastest, which is our z. The compound turns Bullet's
// (z, x, height) axes into ours (a rotation: the axes go round once) and puts
// the grid's first sample back at the shape's origin. It owns the height field.
class PlacedHeightField : public btCompoundShape
{
public:
    explicit PlacedHeightField(std::unique_ptr<btHeightfieldTerrainShape> shape, const btVector3& offset)
        : btCompoundShape(false, 1), m_Shape(std::move(shape))
    {
        const btMatrix3x3 zxyToXyz(0, 1, 0, 0, 0, 1, 1, 0, 0);
        addChildShape(btTransform(zxyToXyz, offset), m_Shape.get());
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
    m_Samples = samples;
    const std::size_t count = std::size_t(m_Rows) * std::size_t(m_Columns);
    m_Min = m_Max = count != 0 ? samples[0] : 0;
    // Eight samples at a time: a large terrain's bounds scan is most of its load.
    using Lanes = std::int16_t __attribute__((vector_size(16)));
    constexpr std::size_t kLanes = sizeof(Lanes) / sizeof(std::int16_t);
    Lanes lo = Lanes{} + m_Min;
    Lanes hi = lo;
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
    {
        Lanes lanes;
        std::memcpy(&lanes, samples + i, sizeof lanes);
        lo = lanes < lo ? lanes : lo;
        hi = lanes > hi ? lanes : hi;
    }
    for (std::size_t lane = 0; lane < kLanes; ++lane)
    {
        m_Min = std::min(m_Min, std::int16_t(lo[lane]));
        m_Max = std::max(m_Max, std::int16_t(hi[lane]));
    }
    for (; i < count; ++i)
    {
        m_Min = std::min(m_Min, samples[i]);
        m_Max = std::max(m_Max, samples[i]);
    }
}

std::unique_ptr<btCollisionShape> KitHeightField::CreateShape(const Vector3f& scale) const
{
    if (m_Rows < 2 || m_Columns < 2)
        return nullptr;
    const float lo = m_Min * scale.y;
    const float hi = m_Max * scale.y;
    // Flipped quad edges: the diagonal from (x, z) to (x + 1, z + 1), as the
    // height queries interpolate.
    auto shape =
        std::make_unique<btHeightfieldTerrainShape>(m_Columns, m_Rows, m_Samples, scale.y, lo, hi, 2, true);
    shape->setLocalScaling(btVector3(scale.z, scale.x, 1.0f));
    const btVector3 offset((m_Rows - 1) * scale.x * 0.5f, (lo + hi) * 0.5f, (m_Columns - 1) * scale.z * 0.5f);
    return std::make_unique<PlacedHeightField>(std::move(shape), offset);
}
