#pragma once
// The value of one texture property: which texture is bound, of which
// dimension, and how texture coordinates reach it (a matrix built from scale,
// offset, rotation and pivot, or read from a matrix property, and a
// coordinate generation mode). Applying it to a texture unit skips the matrix
// and bias when the unit already holds this environment unchanged, which the
// serial number and change count tell.

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

namespace ShaderLang
{
class PropertySheet;

class TexEnv final : public TextureUser
{
public:
    // Dimension 0, declared any, no texture, identity transform.
    TexEnv();
    // From a texture property of a shader: both dimensions the declared one,
    // the default texture by name, an optional matrix property.
    TexEnv(int declaredDimension, FastPropertyName defaultTexture, FastPropertyName matrixName, int texGen);
    // A copy with a new serial number and change count 0 that joins the
    // other's texture user list just before it. The published scale-offset
    // is not copied.
    TexEnv(const TexEnv& other);
    TexEnv& operator=(const TexEnv&) = delete;
    ~TexEnv() = default;

    // Each of these counts as a change for binding.
    // Texture ID 0 binds the global sheet's texture of the default name, if
    // any. With a texture object the UV scale and mip bias follow it and the
    // environment moves into its user list.
    void SetTexture(int textureID, int dimension, Texture* texture);
    // Binds for one draw only: the assigned texture stays, the user list is left.
    void SetTemporaryTexture(int textureID, float uvScaleX, float uvScaleY);
    void SetUVScale(float x, float y);
    void SetMatrix(const Matrix4x4f& matrix);
    // The matrix is read from the property when the environment is bound.
    void SetMatrixProperty(FastPropertyName name);
    void SetTexGen(int mode);
    void SetScale(float x, float y);
    void SetOffset(float x, float y);
    void SetRotation(float degrees);
    void SetPivot(float x, float y);
    void ResetTransform();
    // One of scale x, scale y, offset x, offset y: without rotation only the
    // four matrix elements are written (the pivot is not applied).
    void SetScaleOffsetComponent(int index, float value);

    void UpdateTextureMatrix();
    // Binds to a texture unit; the scale and offset are published under
    // scaleOffsetID (-1 none). A matrix property is read from the sheet with
    // global fallback. A unit outside the device's range is reported and
    // nothing is bound.
    void ApplyToUnit(int unit, int scaleOffsetID, const PropertySheet& sheet);

    void OnTextureUVScaleChanged(const Vector2f& uvScale) override;
    void OnTextureMipBiasChanged(float mipBias) override;

    int GetDimension() const { return m_Dimension; }
    int GetDeclaredDimension() const { return m_DeclaredDimension; }
    int GetAssignedTextureID() const { return m_AssignedTextureID; }
    int GetBoundTextureID() const { return m_BoundTextureID; }
    bool IsInTextureUserList() const { return m_UserNode.IsInList(); }
    const Vector2f& GetUVScale() const { return m_UVScale; }
    float GetMipBias() const { return m_MipBias; }
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    bool IsIdentity() const { return m_IdentityMatrix; }
    const Vector2f& GetScale() const { return m_Scale; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    float GetRotation() const { return m_Rotation; }
    const Vector4f& GetPublishedScaleOffset() const { return m_PublishedScaleOffset; }
    int GetTexGen() const { return m_TexGen; }
    FastPropertyName GetDefaultTextureName() const { return m_DefaultTextureName; }
    int GetSerialNumber() const { return m_SerialNumber; }
    int GetChangeCount() const { return m_ChangeCount; }

    // The dimension and declared dimension of a default environment.
    void SetDimensions(int dimension, int declaredDimension);

private:
    int m_Dimension = 0;
    int m_DeclaredDimension = kTexDimAny;
    int m_AssignedTextureID = 0;
    int m_BoundTextureID = 0;
    TextureUserNode m_UserNode{this};
    Vector2f m_UVScale{1.0f, 1.0f};
    float m_MipBias = 0.0f;
    FastPropertyName m_MatrixName;
    Matrix4x4f m_Matrix = Matrix4x4f::identity;
    float m_Rotation = 0.0f;
    Vector2f m_Pivot{0.0f, 0.0f};
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    Vector4f m_PublishedScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    bool m_IdentityMatrix = true;
    int m_TexGen = 0;
    FastPropertyName m_DefaultTextureName;
    int m_SerialNumber;
    int m_ChangeCount = 0;
};
} // namespace ShaderLang
