/*
 * Holds six sets of rendering limits and an index to the one in use, and passes that set on when
 * the index changes. After loading, the user's saved preference replaces the stored index and the
 * texture hooks are told. SetCurrentLevel saves a new index and goes through ApplySettings, which
 * tells the hooks at once and, when asked to, requests a switch from the screen manager. The
 * single-value setters edit the current set in place and reach neither of them.
 */
#include "Runtime/Misc/Player/QualitySettings.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Misc/Player/ScreenManager.h"
#include "Runtime/Utilities/PlayerPrefs.h"

#include <algorithm>

namespace
{
constexpr TransferMetaFlags kQualityMetaFlags = 0x800;
constexpr const char* kQualityPreference = "MivraGraphicsQuality";
// Indexed by the level enum and used as the stored names of the levels, so the order must follow
// the enum, and a changed spelling would no longer match data stored under the old one.
constexpr const char* kLevelNames[QualitySettings::kLevelCount] = {"Fastest", "Fast",      "Simple",
                                                                   "Good",    "Beautiful", "Fantastic"};

const QualityTextureSettingsHooks* g_TextureHooks = nullptr;

// 1, 2 or 4 of something that goes by powers of two.
int ClampToOneTwoOrFour(int value)
{
    // After the clamp only 3 is left to round: 0 gives 1, 3 gives 2 and 9 gives 4.
    value = std::clamp(value, 1, 4);
    return value == 3 ? 2 : value;
}

int ClampLevel(int level)
{
    return std::clamp(level, 0, QualitySettings::kLevelCount - 1);
}

// Vertical sync is not a parameter, so a level built here keeps its initial false.
QualitySetting MakeLevel(int pixelLights, int shadows, int shadowResolution, int cascades, float distance,
                         int blendWeights, int textureQuality, int anisotropic, int antiAliasing,
                         bool softParticles, bool softVegetation)
{
    QualitySetting level;
    level.pixelLightCount = pixelLights;
    level.shadows = shadows;
    level.shadowResolution = shadowResolution;
    level.shadowCascades = cascades;
    level.shadowDistance = distance;
    level.blendWeights = blendWeights;
    level.textureQuality = textureQuality;
    level.anisotropicTextures = anisotropic;
    level.antiAliasing = antiAliasing;
    level.softParticles = softParticles;
    level.softVegetation = softVegetation;
    return level;
}
} // namespace

template <class TransferFunction> void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(pixelLightCount, "pixelLightCount", kQualityMetaFlags);
    transfer.Transfer(shadows, "shadows", kQualityMetaFlags);
    transfer.Transfer(shadowResolution, "shadowResolution", kQualityMetaFlags);
    transfer.Transfer(shadowCascades, "shadowCascades", kQualityMetaFlags);
    transfer.Transfer(shadowDistance, "shadowDistance", kQualityMetaFlags);
    transfer.Transfer(blendWeights, "blendWeights", kQualityMetaFlags);
    transfer.Transfer(textureQuality, "textureQuality", kQualityMetaFlags);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", kQualityMetaFlags);
    transfer.Transfer(antiAliasing, "antiAliasing", kQualityMetaFlags);
    transfer.Transfer(softParticles, "softParticles", kQualityMetaFlags);
    transfer.Transfer(softVegetation, "softVegetation", kQualityMetaFlags);
    transfer.Transfer(syncToVBL, "syncToVBL", kQualityMetaFlags);
    transfer.Align();
}

void QualitySetting::Clamp()
{
    pixelLightCount = std::max(pixelLightCount, 0);
    shadows = std::clamp(shadows, 0, 2);
    shadowResolution = std::clamp(shadowResolution, 0, 2);
    shadowCascades = ClampToOneTwoOrFour(shadowCascades);
    // Also a stored NaN becomes 0.
    shadowDistance = shadowDistance > 0.0f ? shadowDistance : 0.0f;
    blendWeights = ClampToOneTwoOrFour(blendWeights);
    textureQuality = std::clamp(textureQuality, 0, 3);
    anisotropicTextures = std::clamp(anisotropicTextures, 0, 3);
    // The pixel format only takes sample counts the GL knows.
    antiAliasing = antiAliasing >= 8 ? 8 : antiAliasing >= 4 ? 4 : antiAliasing >= 2 ? 2 : 0;
}

MIVRA_IMPLEMENT_OBJECT_CLASS(QualitySettings, kConcreteClass)

template <class TransferFunction> void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_DefaultStandaloneQuality, "m_DefaultStandaloneQuality", kQualityMetaFlags);
    transfer.Transfer(m_DefaultWebPlayerQuality, "m_DefaultWebPlayerQuality", kQualityMetaFlags);
    transfer.Transfer(m_CurrentLevel, "m_EditorQuality", kQualityMetaFlags);
    for (int level = 0; level < kLevelCount; ++level)
        transfer.Transfer(m_Levels[level], kLevelNames[level], kQualityMetaFlags);
}

MIVRA_IMPLEMENT_SERIALIZE(QualitySettings)

QualitySettings::QualitySettings(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
    // Also what an object made without stored data holds.
    QualitySettings::ResetToDefaults();
}

void QualitySettings::ResetToDefaults()
{
    // The arguments follow MakeLevel's order: no pixel lights or shadows, one cascade, distance
    // 30, one blend weight, and texture quality 1, which is 0 in the other rows.
    m_Levels[kFastest] = MakeLevel(0, 0, 0, 1, 30, 1, 1, 0, 0, false, false);
    m_Levels[kFast] = MakeLevel(0, 0, 0, 1, 30, 2, 0, 0, 0, false, false);
    m_Levels[kSimple] = MakeLevel(1, 1, 0, 1, 30, 2, 0, 1, 0, false, false);
    m_Levels[kGood] = MakeLevel(2, 2, 1, 2, 100, 2, 0, 1, 0, false, true);
    m_Levels[kBeautiful] = MakeLevel(3, 2, 2, 2, 150, 4, 0, 2, 2, true, true);
    m_Levels[kFantastic] = MakeLevel(4, 2, 2, 4, 300, 4, 0, 2, 2, true, true);
    m_DefaultStandaloneQuality = kGood;
    m_DefaultWebPlayerQuality = kGood;
    m_CurrentLevel = kGood;
}

void QualitySettings::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // The loaded index is the fallback when no preference is saved, and the clamp covers a
    // preference outside 0 to 5.
    m_CurrentLevel = ClampLevel(PlayerPrefs::GetInt(kQualityPreference, m_CurrentLevel));
    // No new context is requested here: ScreenManager::SetResolution reads the level's
    // anti-aliasing and sync itself when it makes one.
    ApplySettings(-1, false);
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    for (QualitySetting& level : m_Levels)
        level.Clamp();
    // GetCurrent and the setters index m_Levels with this unchecked, so a stored value out of
    // range has to be corrected here.
    m_CurrentLevel = ClampLevel(m_CurrentLevel);
}

void QualitySettings::SetCurrentLevel(int level, bool applyExpensiveChanges)
{
    level = ClampLevel(level);
    // Compared after clamping, so asking for 9 while at level 5 changes nothing and writes no
    // preference.
    if (level == m_CurrentLevel)
        return;
    SetDirty();
    const int previous = m_CurrentLevel;
    m_CurrentLevel = level;
    PlayerPrefs::SetInt(kQualityPreference, level);
    ApplySettings(previous, applyExpensiveChanges);
}

void QualitySettings::ApplySettings(int previous, bool applyExpensiveChanges)
{
    const QualitySetting& current = GetCurrent();
    if (g_TextureHooks != nullptr)
    {
        g_TextureHooks->setAnisotropicFiltering(current.anisotropicTextures);
        g_TextureHooks->setMasterTextureLimit(current.textureQuality);
    }
    if (!applyExpensiveChanges)
        return;
    // With the default levels, going from kGood (0 samples) to kBeautiful (2) requests a switch,
    // while kBeautiful to kFantastic (both 2, both without sync) stops here. A previous of -1
    // skips the comparison.
    if (previous >= 0 && m_Levels[previous].antiAliasing == current.antiAliasing &&
        m_Levels[previous].syncToVBL == current.syncToVBL)
        return;
    // Asking for the present size and mode is enough: SetResolution does not skip an unchanged
    // size, so the context is made again with the new values.
    ScreenManager& screen = GetScreenManager();
    screen.RequestResolution(screen.GetWidth(), screen.GetHeight(), screen.IsFullscreen(),
                             screen.GetCurrentResolution().refreshRate);
}

void QualitySettings::SetPixelLightCount(int count)
{
    m_Levels[m_CurrentLevel].pixelLightCount = count;
    SetDirty();
}

void QualitySettings::SetShadowCascades(int cascades)
{
    m_Levels[m_CurrentLevel].shadowCascades = cascades <= 0 ? 1 : ClampToOneTwoOrFour(cascades);
    SetDirty();
}

void QualitySettings::SetShadowDistance(float distance)
{
    m_Levels[m_CurrentLevel].shadowDistance = distance > 0.0f ? distance : 0.0f;
    SetDirty();
}

void QualitySettings::SetSoftVegetation(bool soft)
{
    m_Levels[m_CurrentLevel].softVegetation = soft;
    SetDirty();
}

QualitySettings* GetQualitySettingsPtr()
{
    return GetManagerOfClass<QualitySettings>(kQualitySettingsSlot);
}

void SetQualityTextureSettingsHooks(const QualityTextureSettingsHooks* hooks)
{
    // Only the pointer is kept, so the table must stay alive while it is installed. Hooks set
    // after loading are told nothing until the next ApplySettings.
    g_TextureHooks = hooks;
}
