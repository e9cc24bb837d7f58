#pragma once
// The cloth of a skinned character: every frame its skinned mesh renderer's
// skinned vertices (world orientation, around the game object's position)
// become the targets that each simulated vertex may stray from only within
// its coefficients; a worker scene steps it, and the simulated vertices,
// turned back into the game object's orientation, replace the skinned ones
// in the renderer's output. The game object's travel reaches the cloth only
// as drag and inertia. It fades in when enabled and can fade out.

#include "Runtime/Dynamics/Cloth.h"
#include "Runtime/Dynamics/PhysicsKitCloth.h"
#include "Runtime/Filters/SkinnedMeshRenderer.h"
#include "Runtime/Math/Matrix3x3.h"

#include <vector>

class SkinnedCloth : public Cloth, public SkinnedClothLink
{
    MIVRA_DECLARE_OBJECT_CLASS(SkinnedCloth, Cloth, 163)
    MIVRA_DECLARE_SERIALIZE()

    SkinnedCloth(BaseAllocator* allocator, ObjectCreationMode mode);
    ~SkinnedCloth() override;

    void ResetToDefaults() override;
    void LateUpdate() override;
    void SetEnabled(bool enabled) override;
    void CreateCloth() override;
    void ReleaseCloth() override;

    float GetWorldVelocityScale() const { return m_WorldVelocityScale; }
    void SetWorldVelocityScale(float scale);
    float GetWorldAccelerationScale() const { return m_WorldAccelerationScale; }
    void SetWorldAccelerationScale(float scale);
    const std::vector<ClothConstrainCoefficients>& GetCoefficients() const { return m_Coefficients; }
    // Copies as many entries as the cloth has coefficients.
    void SetCoefficients(const ClothConstrainCoefficients* coefficients);
    // Fades the simulation in (enabling the component first) or out over
    // the time; a faded-out component disables itself.
    void SetEnabledFading(bool enable, float time);
    float GetFade() const { return m_Fade; }
    float GetFadeTarget() const { return m_FadeTarget; }
    float GetFadeTime() const { return m_FadeTime; }

    // The renderer's skinning output of this frame; it must stay valid
    // until the worker step has written the simulated vertices into it.
    void SetSkinnedVertices(UInt8* positions, UInt8* normals, UInt8* tangents, int stride) override;
    void AddPauseReason(bool add) override { Cloth::AddPauseReason(add); }
    // Runs inside the worker scene's job.
    void WriteSimulatedVertices();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    SkinnedMeshRenderer* GetRenderer() const;
    void LinkRenderer(bool link);
    void ClearOutput();
    void RestartMotion();
    void ApplyCoefficients();

    float m_WorldVelocityScale = 0.5f;
    float m_WorldAccelerationScale = 1.0f;
    std::vector<ClothConstrainCoefficients> m_Coefficients;
    // What the kit gets while fading: the coefficients at the fade.
    std::vector<ClothConstrainCoefficients> m_FadedCoefficients;
    float m_Fade = 0.0f;
    float m_FadeTarget = 1.0f;
    float m_FadeTime = 0.1f;
    bool m_FirstFrame = true;
    UInt8* m_OutputPositions = nullptr;
    UInt8* m_OutputNormals = nullptr;
    UInt8* m_OutputTangents = nullptr;
    int m_OutputStride = 0;
    // Into the game object's orientation, taken with the skinned vertices.
    Matrix3x3f m_OutputRotation;
    Vector3f m_LastWorldPosition = Vector3f::zero;
    Vector3f m_LastNegatedVelocity = Vector3f::zero;
    UpdateListNode m_LateUpdateNode{this};
};
