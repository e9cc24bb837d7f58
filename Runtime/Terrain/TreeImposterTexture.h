#pragma once
// The pictures that far trees show: one render texture with an image per
// tree kind side by side, drawn by a hidden camera from the direction the
// rendered camera looks in (without its roll). They are drawn again only
// when that direction turns by 0.1 degree or more, when the texture lost its
// contents, or after an invalidation.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <vector>

class Camera;
class GameObject;
class RenderTexture;
class TreeDatabase;
struct TreePrototypeRenderData;

struct ImposterLayout
{
    int width = 0;
    // Per kind: left edge, bottom (0), width, height (1), in texture coordinates.
    std::vector<Vector4f> areas;
};

struct BillboardFactors
{
    float f1 = 0.0f;
    float f2 = 0.0f;
    float f3 = 0.0f;
};

class TreeImposterTexture
{
public:
    static constexpr int kImageHeight = 256;
    static constexpr int kMaximumWidth = 2048;

    explicit TreeImposterTexture(const TreeDatabase& database);
    ~TreeImposterTexture();
    TreeImposterTexture(const TreeImposterTexture&) = delete;
    TreeImposterTexture& operator=(const TreeImposterTexture&) = delete;

    // Render textures supported and enabled, and vertex programs.
    static bool IsSupportedByDevice();
    // Images of 256 x 256 x aspect (at most square) side by side, one spare
    // pixel each, scaled into the nearest power of two up to 2048.
    static ImposterLayout Layout(const std::vector<float>& aspects);
    // The wrapped difference a - b in (-pi, pi].
    static float DeltaAngleRad(float a, float b);
    static BillboardFactors GetBillboardFactors(float pitch);

    // Draws the pictures again when the camera's pitch or yaw turned by 0.1
    // degree or more since the last time, or the texture lost them.
    void UpdateImposters(const Camera& camera);
    bool NeedsUpdate(float pitch, float yaw) const;
    // Whether both angles lie within 0.1 degree of the last ones; never
    // after an invalidation.
    static bool IsTurnBelowRedraw(float lastPitch, float lastYaw, float pitch, float yaw);
    void Invalidate();
    BillboardFactors GetBillboardFactors() const { return GetBillboardFactors(m_LastPitch); }

    bool IsSupported() const { return m_Supported; }
    // Kinds made after the layout have no area.
    const std::vector<Vector4f>& GetAreas() const { return m_Areas; }
    RenderTexture* GetTexture() const;
    Camera* GetCamera() const;
    const Matrix4x4f& GetCameraToWorld() const { return m_CameraToWorld; }
    float GetLastPitch() const { return m_LastPitch; }
    float GetLastYaw() const { return m_LastYaw; }

private:
    void RenderPrototype(const Vector4f& area, const TreePrototypeRenderData& data);

    const TreeDatabase* m_Database;
    std::vector<Vector4f> m_Areas;
    PPtr<GameObject> m_CameraObject;
    PPtr<RenderTexture> m_Texture;
    bool m_Supported = false;
    float m_LastPitch;
    float m_LastYaw;
    Matrix4x4f m_CameraToWorld = Matrix4x4f::identity;
};
