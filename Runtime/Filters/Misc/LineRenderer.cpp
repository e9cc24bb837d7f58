/*
 * Holds a polyline's points, widths and colours and draws them as a ribbon. Render brings the
 * points into world space in one shared scratch vector and passes them to DrawStrip, with
 * m_Parameters carrying both the stored settings and the pointers of the current draw. Changes to
 * points, point count or space go through MarkBoundsChanged, which sets m_BoundsDirty and queues
 * the object; UpdateRenderer later turns the flag into a scene notification. The two box queries
 * keep no cache and walk the points on each call.
 */
#include "Runtime/Filters/Misc/LineRenderer.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Filters/Misc/StripDrawing.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr TransferMetaFlags kLineMetaFlag = 0x800;
// Where the bad-index report says it comes from, as logs have always named it.
constexpr const char* kSetPositionReportFile = "Runtime/Filters/Misc/LineRenderer";
constexpr int kSetPositionReportLine = 58;

// Every line draw empties and refills it; it keeps its capacity.
std::vector<Vector3f>& LineScratchPoints()
{
    // One vector serves all line renderers, so its content holds only until the next line is
    // drawn, and two lines must not be drawn at the same time.
    static std::vector<Vector3f> points;
    return points;
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(LineRenderer, kConcreteClass, &LineRenderer::InitializeClass,
                                            &LineRenderer::CleanupClass)

template <class TransferFunction> void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Positions, "m_Positions", kLineMetaFlag);
    transfer.Transfer(m_Parameters, "m_Parameters", kLineMetaFlag);
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
}

MIVRA_IMPLEMENT_SERIALIZE(LineRenderer)

LineRenderer::LineRenderer(BaseAllocator* allocator, ObjectCreationMode mode)
    : Renderer(kRendererLine, allocator, mode)
{
    // A new line has no points yet. ResetToDefaults, OnAfterLoad and SetVertexCount decide later
    // whether it shows.
    SetVisible(false);
}

void LineRenderer::InitializeClass()
{
    RegisterFieldRename(kClassName, "m_WorldSpace", "m_UseWorldSpace");
}

void LineRenderer::ResetToDefaults()
{
    m_UseWorldSpace = true;
    // Two points, one unit apart along z, are the fewest that Render draws, so the default line
    // can be shown at once.
    m_Positions = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
    m_Parameters.m_StartColor = m_Parameters.m_EndColor = ColorRGBA32(255, 255, 255, 255);
    SetVisible(true);
}

void LineRenderer::OnAfterLoad(int mode)
{
    Renderer::OnAfterLoad(mode);
    // Visibility follows from the loaded points, by the same rule as in SetVertexCount: 0 or 1
    // points give no segment.
    SetVisible(m_Positions.size() > 1);
    if ((mode & 1) == 0)
        m_BoundsDirty = true;
}

void LineRenderer::UpdateRenderer()
{
    Renderer::UpdateRenderer();
    if (m_BoundsDirty)
    {
        // However many changes came since the last update, the scene is told once.
        NotifySceneBoundsChanged();
        m_BoundsDirty = false;
    }
}

void LineRenderer::MarkBoundsChanged()
{
    m_BoundsDirty = true;
    QueueForUpdate(true);
}

void LineRenderer::SetPosition(int index, const Vector3f& position)
{
    SetDirty();
    MarkBoundsChanged();
    if (index < 0 || index >= GetVertexCount())
    {
        ReportLogMessage("LineRenderer.SetPosition index out of bounds!", 0, kSetPositionReportFile,
                         kSetPositionReportLine, kLogModeError, 0, 0);
        return;
    }
    m_Positions[index] = position;
}

void LineRenderer::SetVertexCount(std::uint32_t count)
{
    MarkBoundsChanged();
    // Appended points start at the origin; scripts set them afterwards.
    m_Positions.resize(count, Vector3f(0.0f, 0.0f, 0.0f));
    SetVisible(count > 1);
    SetDirty();
}

void LineRenderer::SetWidth(float start, float end)
{
    m_Parameters.startWidth = start;
    m_Parameters.endWidth = end;
    SetDirty();
    m_BoundsDirty = true;
}

void LineRenderer::SetColors(const ColorRGBAf& start, const ColorRGBAf& end)
{
    m_Parameters.m_StartColor = ColorRGBA32(start);
    m_Parameters.m_EndColor = ColorRGBA32(end);
    // Colours move no point, so the bounds flag stays as it is.
    SetDirty();
}

void LineRenderer::SetUseWorldSpace(bool value)
{
    SetDirty();
    m_UseWorldSpace = value;
    // The stored numbers stay the same but now name other places, so the bounds change with them.
    MarkBoundsChanged();
}

void LineRenderer::Render(int /*subsetIndex*/, const ChannelAssigns& channels)
{
    const int count = GetVertexCount();
    // BuildLineStrip needs at least two points.
    if (count < 2)
        return;
    std::vector<Vector3f>& points = LineScratchPoints();
    points.clear();
    points.reserve(count);
    if (m_UseWorldSpace)
        points.assign(m_Positions.begin(), m_Positions.end());
    else
    {
        // Both branches leave world-space points, because the matrix DrawStrip applies goes from
        // world to camera.
        const Transform& transform = GetTransform();
        for (const Vector3f& position : m_Positions)
            points.push_back(transform.TransformPoint(position));
    }
    // BuildLineStrip grows a box through outAABB, so it must be given one. The result is dropped
    // here, as this renderer's boxes come from PositionBounds.
    MinMaxBox scratch(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    m_Parameters.outAABB = &scratch;
    m_Parameters.gradient = nullptr;
    DrawStrip(m_Parameters, points.data(), count, channels);
}

AABB LineRenderer::PositionBounds(const Matrix4x4f* matrix) const
{
    // A line without points is hidden; its box is the point at the origin.
    if (m_Positions.empty())
        return AABB(Vector3f::zero, Vector3f::zero);
    MinMaxBox box;
    for (const Vector3f& position : m_Positions)
    {
        // Each point is transformed before the box grows, which keeps the box tight. Points
        // (0,0,0) and (1,1,0) turned 45 degrees about z give a box of no width, while turning
        // their finished box would give one about 1.41 wide.
        const Vector3f p = matrix != nullptr ? matrix->MultiplyPoint3(position) : position;
        box.m_Min = Min(box.m_Min, p);
        box.m_Max = Max(box.m_Max, p);
    }
    return AABB(box.GetCenter(), box.GetExtent());
}

void LineRenderer::GetWorldAABB(AABB& out) const
{
    if (m_UseWorldSpace)
    {
        out = PositionBounds(nullptr);
        return;
    }
    const Matrix4x4f matrix = GetTransform().GetLocalToWorldMatrix();
    out = PositionBounds(&matrix);
}

void LineRenderer::GetLocalAABB(AABB& out) const
{
    if (!m_UseWorldSpace)
    {
        out = PositionBounds(nullptr);
        return;
    }
    // World-space points have to be taken back into the object's space here, the reverse of
    // GetWorldAABB.
    const Matrix4x4f matrix = GetTransform().GetWorldToLocalMatrix();
    out = PositionBounds(&matrix);
}
