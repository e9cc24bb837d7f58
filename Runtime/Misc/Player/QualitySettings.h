#pragma once
// Six graphics quality levels, "Fastest" to "Fantastic", each a fixed set of
// rendering limits, and the level in use, remembered per user. A change
// applies the texture limits at once; a change of anti-aliasing or vertical
// sync needs a new GL context, which the screen manager makes at the end of
// the frame.

#include "Runtime/BaseClasses/GameManager.h"

struct QualitySetting
{
    int pixelLightCount = 0;
    int shadows = 0;
    int shadowResolution = 0;
    int shadowCascades = 1;
    float shadowDistance = 0.0f;
    int blendWeights = 1;
    int textureQuality = 0;
    int anisotropicTextures = 0;
    int antiAliasing = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool syncToVBL = false;

    static const char* GetTypeString() { return "QualitySetting"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // Brings every field into its valid range.
    void Clamp();
};

class QualitySettings : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager, 47)
    MIVRA_DECLARE_SERIALIZE()

    enum
    {
        kFastest = 0,
        kFast,
        kSimple,
        kGood,
        kBeautiful,
        kFantastic,
        kLevelCount
    };

    QualitySettings(BaseAllocator* allocator, ObjectCreationMode mode);
    static void InitializeClass() {}
    static void CleanupClass() {}

    // The level comes from the preferences, and its texture limits apply.
    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;

    int GetCurrentLevel() const { return m_CurrentLevel; }
    // Expensive changes are those that need a new GL context.
    void SetCurrentLevel(int level, bool applyExpensiveChanges);
    // previous is -1 when there is no level to compare with.
    void ApplySettings(int previous, bool applyExpensiveChanges);

    const QualitySetting& GetCurrent() const { return m_Levels[m_CurrentLevel]; }
    const QualitySetting& GetLevel(int level) const { return m_Levels[level]; }
    int GetDefaultStandaloneQuality() const { return m_DefaultStandaloneQuality; }

    void SetPixelLightCount(int count);
    void SetShadowCascades(int cascades);
    void SetShadowDistance(float distance);
    void SetSoftVegetation(bool soft);
    bool GetSoftVegetation() const { return GetCurrent().softVegetation; }

private:
    int m_DefaultStandaloneQuality = kGood;
    int m_DefaultWebPlayerQuality = kGood;
    int m_CurrentLevel = kGood;
    QualitySetting m_Levels[kLevelCount];
};

// Null while slot 13 is empty.
QualitySettings* GetQualitySettingsPtr();

// Where the texture system takes the current level's limits: anisotropic
// filtering first, then the master texture limit. Without one nothing is
// told.
struct QualityTextureSettingsHooks
{
    void (*setAnisotropicFiltering)(int level);
    void (*setMasterTextureLimit)(int limit);
};
void SetQualityTextureSettingsHooks(const QualityTextureSettingsHooks* hooks);
