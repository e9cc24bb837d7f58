#pragma once
// What both cloth kinds share: the simulation settings, the one kit cloth
// and the buffers it was made from and writes back into after every step,
// the draw buffers brought up to date from them, and the count of reasons
// to pause. The concrete kinds decide where the cloth lives and how its
// mesh reaches it.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/IntrusiveList.h"

#include <cstdint>
#include <vector>

class KitCloth;
class KitScene;
class Mesh;
struct KitClothDesc;

// The one random generator of all cloths: xorshift128 over four words.
class ClothRandom
{
public:
    explicit ClothRandom(std::uint32_t seed) { Seed(seed); }
    // x = seed, then each word the previous one × 1812433253 + 1.
    void Seed(std::uint32_t seed);
    std::uint32_t Get();
    // From 0 to 1 inclusive.
    float GetFloat();

private:
    std::uint32_t m_X, m_Y, m_Z, m_W;
};

ClothRandom& GetClothRandom();
// Every level load starts the cloths' randomness again.
void ResetClothRandom();

// Keeps the value, reports it and returns the bound it broke.
float ClampClothSetting(float value, bool aboveZero, bool atMostOne);

class Cloth : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(Cloth, Behaviour, 183)
    MIVRA_DECLARE_SERIALIZE()

    Cloth(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Cloth() override;

    void OnAfterLoad(int mode) override;
    void ResetToDefaults() override;
    void Deactivate(int deactivationCode) override;
    void FixedUpdate() override;
    void SetEnabled(bool enabled) override;

    virtual void ProcessMeshData();
    virtual void Pause();
    virtual void Resume();
    virtual void CreateCloth() = 0;
    virtual void ReleaseCloth();

    void SetBendingStiffness(float value);
    float GetBendingStiffness() const { return m_BendingStiffness; }
    void SetStretchingStiffness(float value);
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    void SetDamping(float value);
    float GetDamping() const { return m_Damping; }
    void SetThickness(float value);
    float GetThickness() const { return m_Thickness; }
    void SetUseGravity(bool value);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetSelfCollision(bool value);
    bool GetSelfCollision() const { return m_SelfCollision; }
    void SetExternalAcceleration(const Vector3f& value);
    const Vector3f& GetExternalAcceleration() const { return m_ExternalAcceleration; }
    void SetRandomAcceleration(const Vector3f& value);
    const Vector3f& GetRandomAcceleration() const { return m_RandomAcceleration; }

    // Adds a reason to pause (true) or removes one (false).
    void AddPauseReason(bool pause);
    int GetPauseCount() const { return m_PauseCount; }
    bool IsPaused() const { return m_Paused; }
    bool GetSettingsChanged() const { return m_SettingsChanged; }
    KitCloth* GetKitCloth() const { return m_Cloth; }
    // Null when the reference is empty or the mesh cannot be had.
    Mesh* GetMesh() const;

    // The buffers and counts the renderer reads.
    const std::vector<Vector3f>& GetPositions() const { return m_Positions; }
    const std::vector<Vector3f>& GetNormals() const { return m_Normals; }
    const std::vector<Vector3f>& GetCurrentPositions() const { return *m_CurrentPositions; }
    const std::vector<Vector3f>& GetCurrentNormals() const { return *m_CurrentNormals; }
    const std::vector<UInt16>& GetCurrentIndices() const { return *m_CurrentIndices; }
    const std::vector<Vector4f>& GetTangents() const { return m_Tangents; }
    const std::vector<Vector2f>& GetUV() const { return m_UV; }
    const std::vector<Vector2f>& GetUV1() const { return m_UV1; }
    std::vector<ColorRGBA32>& GetColors() { return m_Colors; }
    const std::vector<SInt32>& GetVertexRemap() const { return m_VertexRemap; }
    int GetSimulatedVertexCount() const { return m_SimulatedVertexCount; }
    int GetReportedVertexCount() const { return m_ReportedVertexCount; }
    void ConsumeReportedVertices() { m_ReportedVertexCount = 0; }
    int GetDrawnVertexCount() const { return m_DrawnVertexCount; }
    int GetSimulatedIndexCount() const { return m_SimulatedIndexCount; }
    int GetDrawnIndexCount() const { return m_DrawnIndexCount; }

    // Maps the mesh's render-only vertices past the simulated ones onto the
    // nearest simulated vertex; the lower index wins a tie.
    static void BuildVertexRemap(const Mesh& mesh, std::vector<SInt32>& remap);
    // Whether a seam needs the remap table: some duplicate differs from its
    // simulated vertex in uv, uv1 or colour.
    static bool RemapNeeded(const Mesh& mesh, const std::vector<SInt32>& remap);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

    // False, after a report, when the mesh cannot make a cloth.
    bool SetupMeshData(Mesh& mesh, bool transformToWorld, bool skinned, unsigned tearMultiplier);
    void SetupClothDesc(KitClothDesc& desc, const Mesh& mesh) const;
    void SetKitFlag(std::uint32_t flag, bool set) const;
    void ApplyPauseCount();
    // The external acceleration with this step's random part: z drawn
    // first, then y, then x.
    Vector3f DrawAcceleration() const;
    void AdoptTornVertices();

    float m_BendingStiffness = 0.0f;
    float m_StretchingStiffness = 1.0f;
    float m_Damping = 0.0f;
    float m_Thickness = 0.2f;
    bool m_UseGravity = true;
    bool m_SelfCollision = false;
    Vector3f m_ExternalAcceleration = Vector3f::zero;
    Vector3f m_RandomAcceleration = Vector3f::zero;

    PPtr<Mesh> m_Mesh;
    KitCloth* m_Cloth = nullptr;
    KitScene* m_Scene = nullptr;
    int m_PauseCount = 0;
    bool m_Paused = false;
    bool m_SettingsChanged = false;
    // Disabling counts as one reason, however often the cloth is loaded.
    bool m_PausedByDisabling = false;
    int m_SimulatedVertexCount = 0;
    int m_ReportedVertexCount = 0;
    int m_DrawnVertexCount = 0;
    int m_SimulatedIndexCount = 0;
    int m_ReportedIndexCount = 0;
    int m_DrawnIndexCount = 0;
    int m_ReportedParentCount = 0;
    std::vector<Vector3f> m_Positions, m_Normals, m_DrawnPositions, m_DrawnNormals;
    std::vector<UInt16> m_Indices, m_DrawnIndices;
    std::vector<Vector3f>* m_CurrentPositions = &m_Positions;
    std::vector<Vector3f>* m_CurrentNormals = &m_Normals;
    std::vector<UInt16>* m_CurrentIndices = &m_Indices;
    std::vector<Vector4f> m_Tangents;
    std::vector<Vector2f> m_UV, m_UV1;
    std::vector<ColorRGBA32> m_Colors;
    std::vector<UInt32> m_ParentIndices;
    std::vector<SInt32> m_VertexRemap;
    UpdateListNode m_FixedUpdateNode{this};
};
