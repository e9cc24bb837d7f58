#include "External/shaderlang/Library/TexEnv.h"

#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cmath>

namespace ShaderLang
{
namespace
{
// Below it a scale counts as 1 and an offset or rotation as 0; a NaN is beyond it.
constexpr float kTransformEpsilon = 1e-6f;

int g_SerialCounter = 0;

bool Beyond(float difference)
{
    return !(std::fabs(difference) < kTransformEpsilon);
}

// What a declared dimension binds when nothing else is there.
int BuiltinDefaultTextureOf(int declaredDimension)
{
    switch (declaredDimension)
    {
    case kTexDim2D:
    case kTexDimAny:
        return GetBuiltinDefaultTextureID(kTexDim2D);
    case kTexDim3D:
    case kTexDimCube:
        return GetBuiltinDefaultTextureID(declaredDimension);
    default:
        return 0;
    }
}
} // namespace

TexEnv::TexEnv() : m_SerialNumber(++g_SerialCounter), m_ChangeCount(2) {}

TexEnv::TexEnv(int declaredDimension, FastPropertyName defaultTexture, FastPropertyName matrixName,
               int texGen)
    : m_Dimension(declaredDimension), m_DeclaredDimension(declaredDimension), m_MatrixName(matrixName),
      m_IdentityMatrix(!matrixName.IsValid()), m_TexGen(texGen), m_DefaultTextureName(defaultTexture),
      m_SerialNumber(++g_SerialCounter)
{
}

TexEnv::TexEnv(const TexEnv& other)
    : TextureUser(other), m_Dimension(other.m_Dimension), m_DeclaredDimension(other.m_DeclaredDimension),
      m_AssignedTextureID(other.m_AssignedTextureID), m_BoundTextureID(other.m_BoundTextureID),
      m_UVScale(other.m_UVScale), m_MipBias(other.m_MipBias), m_MatrixName(other.m_MatrixName),
      m_Matrix(other.m_Matrix), m_Rotation(other.m_Rotation), m_Pivot(other.m_Pivot), m_Scale(other.m_Scale),
      m_Offset(other.m_Offset), m_IdentityMatrix(other.m_IdentityMatrix), m_TexGen(other.m_TexGen),
      m_DefaultTextureName(other.m_DefaultTextureName), m_SerialNumber(++g_SerialCounter)
{
    if (other.m_UserNode.IsInList())
        IntrusiveList::InsertNodeBefore(const_cast<TextureUserNode&>(other.m_UserNode), m_UserNode);
}

void TexEnv::SetTexture(int textureID, int dimension, Texture* texture)
{
    m_AssignedTextureID = textureID;
    m_BoundTextureID = textureID;
    if (textureID == 0)
    {
        const PropertySheet* global = GetGlobalProperties();
        const TexEnv* named = global != nullptr ? global->GetTexEnv(m_DefaultTextureName) : nullptr;
        m_BoundTextureID = named != nullptr ? named->m_BoundTextureID : 0;
    }
    m_MipBias = 0.0f;
    m_Dimension = dimension;
    m_UVScale = Vector2f(1.0f, 1.0f);
    if (texture != nullptr)
    {
        m_UVScale = texture->GetUVScale();
        m_MipBias = texture->GetMipMapBias();
        texture->AddUser(m_UserNode);
    }
    ++m_ChangeCount;
}

void TexEnv::SetTemporaryTexture(int textureID, float uvScaleX, float uvScaleY)
{
    m_BoundTextureID = textureID;
    m_MipBias = 0.0f;
    m_UserNode.Unlink();
    m_UVScale = Vector2f(uvScaleX, uvScaleY);
    ++m_ChangeCount;
}

void TexEnv::SetUVScale(float x, float y)
{
    m_UVScale = Vector2f(x, y);
    ++m_ChangeCount;
}

void TexEnv::SetMatrix(const Matrix4x4f& matrix)
{
    m_Matrix = matrix;
    m_MatrixName = FastPropertyName();
    m_IdentityMatrix = false;
    ++m_ChangeCount;
}

void TexEnv::SetMatrixProperty(FastPropertyName name)
{
    m_MatrixName = name;
    m_IdentityMatrix = false;
    ++m_ChangeCount;
}

void TexEnv::SetTexGen(int mode)
{
    m_TexGen = mode;
    ++m_ChangeCount;
}

void TexEnv::SetScale(float x, float y)
{
    if (Beyond(x - 1.0f) || Beyond(y - 1.0f))
    {
        m_Scale = Vector2f(x, y);
        m_IdentityMatrix = false;
    }
    else
        m_Scale = Vector2f(1.0f, 1.0f);
    UpdateTextureMatrix();
    ++m_ChangeCount;
}

void TexEnv::SetOffset(float x, float y)
{
    if (Beyond(x) || Beyond(y))
    {
        m_Offset = Vector2f(x, y);
        m_IdentityMatrix = false;
    }
    else
        m_Offset = Vector2f(0.0f, 0.0f);
    UpdateTextureMatrix();
    ++m_ChangeCount;
}

void TexEnv::SetRotation(float degrees)
{
    m_Rotation = degrees;
    if (Beyond(degrees))
        m_IdentityMatrix = false;
    UpdateTextureMatrix();
    ++m_ChangeCount;
}

void TexEnv::SetPivot(float x, float y)
{
    m_Pivot = Vector2f(x, y);
    UpdateTextureMatrix();
    ++m_ChangeCount;
}

void TexEnv::ResetTransform()
{
    m_Matrix = Matrix4x4f::identity;
    m_MatrixName = FastPropertyName();
    m_IdentityMatrix = true;
    m_Scale = Vector2f(1.0f, 1.0f);
    m_Offset = Vector2f(0.0f, 0.0f);
    m_PublishedScaleOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_Pivot = Vector2f(0.0f, 0.0f);
    m_Rotation = 0.0f;
    ++m_ChangeCount;
}

void TexEnv::SetScaleOffsetComponent(int index, float value)
{
    m_IdentityMatrix = false;
    float* components[4] = {&m_Scale.x, &m_Scale.y, &m_Offset.x, &m_Offset.y};
    *components[index] = value;
    if (m_Rotation != 0.0f) // a NaN rotation too
        UpdateTextureMatrix();
    else
    {
        m_Matrix.Get(0, 0) = m_Scale.x;
        m_Matrix.Get(1, 1) = m_Scale.y;
        m_Matrix.Get(0, 3) = m_Offset.x;
        m_Matrix.Get(1, 3) = m_Offset.y;
    }
    ++m_ChangeCount;
}

void TexEnv::UpdateTextureMatrix()
{
    float s = 0.0f;
    float c = 1.0f;
    if (m_Rotation != 0.0f)
    {
        const float radians = m_Rotation / 360.0f * 2.0f * 3.1415927f;
        s = std::sin(radians);
        c = std::cos(radians);
    }
    const float sx = m_Scale.x, sy = m_Scale.y;
    const float px = m_Pivot.x, py = m_Pivot.y;
    Matrix4x4f& m = m_Matrix;
    m = Matrix4x4f::identity;
    m.Get(0, 0) = c * sx;
    m.Get(0, 1) = s * sy;
    m.Get(0, 3) = px + m_Offset.x - c * sx * px - s * sy * py;
    m.Get(1, 0) = -s * sx;
    m.Get(1, 1) = c * sy;
    m.Get(1, 3) = py + m_Offset.y + s * sx * px - c * sy * py;
}

void TexEnv::ApplyToUnit(int unit, int scaleOffsetID, const PropertySheet& sheet)
{
    if (unit < 0 || unit >= TextureDevice::kMaxTextureUnits)
    {
        ErrorString(FormatString("Texture unit %d is out of range (0 to %d)", unit,
                                 TextureDevice::kMaxTextureUnits - 1));
        return;
    }
    TextureDevice& device = GetTextureDevice();
    if (m_BoundTextureID == 0)
    {
        m_BoundTextureID = BuiltinDefaultTextureOf(m_DeclaredDimension);
        ++m_ChangeCount;
        if (m_Dimension == kTexDimAny || m_Dimension == kTexDimNone)
            m_Dimension = kTexDim2D;
    }
    device.SetTexture(unit, m_BoundTextureID, m_Dimension);

    const TextureUnitStamp stamp{m_SerialNumber, m_ChangeCount};
    if (device.HasTextureOwnerStamp(unit, stamp))
    {
        device.ActivateTextureUnit(unit);
        if (scaleOffsetID >= 0)
            device.SetTextureScaleOffset(scaleOffsetID, m_PublishedScaleOffset);
        return;
    }
    device.SetTextureOwnerStamp(unit, stamp);

    Matrix4x4f matrix = m_Matrix;
    bool identity = m_IdentityMatrix;
    if (m_MatrixName.IsValid())
    {
        matrix = sheet.GetMatrixWithGlobalFallback(m_MatrixName);
        identity = false;
        // The property may change without this environment hearing of it.
        ++m_ChangeCount;
    }
    Vector4f scaleOffset(m_Scale.x, m_Scale.y, m_Offset.x, m_Offset.y);
    if (m_UVScale.x != 1.0f || m_UVScale.y != 1.0f)
    {
        for (int column = 0; column < 4; ++column)
        {
            matrix.Get(0, column) *= m_UVScale.x;
            matrix.Get(1, column) *= m_UVScale.y;
        }
        scaleOffset.x *= m_UVScale.x;
        scaleOffset.y *= m_UVScale.y;
        identity = false;
    }

    device.ActivateTextureUnit(unit);
    if (unit < TextureDevice::kFixedFunctionTextureUnits)
        device.SetTextureTransform(unit, m_Dimension, m_TexGen, identity, matrix);
    if (scaleOffsetID >= 0)
        device.SetTextureScaleOffset(scaleOffsetID, scaleOffset);
    m_PublishedScaleOffset = scaleOffset;
    device.SetTextureBias(unit, m_MipBias);
}

void TexEnv::OnTextureUVScaleChanged(const Vector2f& uvScale)
{
    SetUVScale(uvScale.x, uvScale.y);
}

void TexEnv::OnTextureMipBiasChanged(float mipBias)
{
    m_MipBias = mipBias;
    ++m_ChangeCount;
}

void TexEnv::SetDimensions(int dimension, int declaredDimension)
{
    m_Dimension = dimension;
    m_DeclaredDimension = declaredDimension;
}
} // namespace ShaderLang
