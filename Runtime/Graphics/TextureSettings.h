#pragma once
// The sampling settings of a texture, stored as "GLTextureSettings", and the
// user limits of the anisotropy level that the global filtering mode sets.

struct TextureSettings
{
    // 0 point, 1 bilinear, 2 trilinear.
    int m_FilterMode;
    // The requested level; 0 and 1 mean none.
    int m_Aniso;
    // Reaches the shaders through the texture's users, not the device texture.
    float m_MipBias;
    // 0 repeat, 1 clamp.
    int m_WrapMode;

    TextureSettings() { Reset(); }
    void Reset();
    // Clamps the filter and wrap modes a file may hold out of range.
    void CheckConsistency();
    // Hands the settings to the device texture, when it exists.
    void Apply(int textureID, int dimension, bool hasMipMaps) const;
    // The anisotropy the device receives under the current user limits.
    int GetEffectiveAniso() const;

    // Limits outside 1..16 are reported and kept.
    static void SetAnisoLimits(int minAniso, int maxAniso);

    static const char* GetTypeString() { return "GLTextureSettings"; }
    // The whole numbers are stored under the type name "int".
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_FilterMode, "m_FilterMode", "int");
        transfer.TransferWithTypeString(m_Aniso, "m_Aniso", "int");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.TransferWithTypeString(m_WrapMode, "m_WrapMode", "int");
    }
};

extern int gUserMinAniso;
extern int gUserMaxAniso;
