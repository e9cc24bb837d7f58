/*
 * Loads and saves the publishing settings, repairs missing names and decides which screen shapes
 * the player may offer. One Transfer template names the stored fields, and InitializeClass maps
 * two older names onto them. After a load the names are filled in before they become the domain of
 * the user preferences, and a consistency check repairs them in the same way. The rest of the
 * engine reaches the object through its manager slot.
 */
#include "Runtime/Misc/PlayerSettings.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kDefaultCompanyName = "YourCompanyName";
// The product name an editor stores for a game that was never named.
constexpr const char* kUnnamedProduct = "MivraPlayer";
constexpr TransferMetaFlags kLibraryVersionMetaFlags = kHideInEditorMask;
// Wide enough for neighbours to overlap: 4:3 (1.333) and 5:4 (1.25) lie only 0.083 apart, so a
// ratio of 1.29 counts as both.
constexpr float kAspectRatioTolerance = 0.05f;

// An unnamed game takes the last part of its base directory: /games/Race_Data gives Race_Data.
std::string DataFolderName()
{
    return GetPathLeafName(GetBaseDirectory());
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS(PlayerSettings, kConcreteClass)

template <class TransferFunction> void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_UnusedText, "m_UnusedText");
    transfer.Transfer(m_DefaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(m_TargetDevice, "targetDevice");
    transfer.Transfer(m_TargetPlatform, "targetPlatform");
    transfer.Transfer(m_TargetResolution, "targetResolution");
    transfer.Transfer(m_OverrideIPodMusic, "Override IPod Music");
    // An Align follows each run of bools, here and twice below, so a bool added to a run belongs
    // before its Align.
    transfer.Align();
    transfer.Transfer(m_CompanyName, "companyName");
    transfer.Transfer(m_ProductName, "productName");
    transfer.Transfer(m_DefaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(m_DefaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(m_DefaultWebScreenWidth, "defaultScreenWidthWeb");
    transfer.Transfer(m_DefaultWebScreenHeight, "defaultScreenHeightWeb");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_DisplayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(m_DefaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(m_UseAlphaInDashboard, "useAlphaInDashboard");
    transfer.Transfer(m_RunInBackground, "runInBackground");
    transfer.Transfer(m_CaptureSingleScreen, "captureSingleScreen");
    transfer.Transfer(m_UnusedFlag, "m_UnusedFlag");
    transfer.Align();
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Align();
    transfer.Transfer(m_FirstStreamedLevelWithResources, "firstStreamedLevelWithResources");
    transfer.Transfer(m_RebuildLibraryVersion, "mivraRebuildLibraryVersion", kLibraryVersionMetaFlags);
    transfer.Transfer(m_ForwardCompatibleVersion, "mivraForwardCompatibleVersion", kLibraryVersionMetaFlags);
    transfer.Transfer(m_StandardAssetsVersion, "mivraStandardAssetsVersion", kLibraryVersionMetaFlags);
}

MIVRA_IMPLEMENT_SERIALIZE(PlayerSettings)

PlayerSettings::PlayerSettings(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode), m_CompanyName(kDefaultCompanyName), m_ProductName(DataFolderName())
{
}

void PlayerSettings::InitializeClass()
{
    // The old name comes first, then the one Transfer uses; renaming a stored field again needs
    // another entry here.
    RegisterFieldRename(kClassName, "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterFieldRename(kClassName, "defaultWebScreenHeight", "defaultScreenHeightWeb");
}

// Renames stay registered for the life of the process.
void PlayerSettings::CleanupClass() {}

// Replaces only what is missing. The placeholder product name counts as missing too, while a
// company name is replaced only when empty.
void PlayerSettings::FillInMissingNames()
{
    if (m_CompanyName.empty())
        m_CompanyName = kDefaultCompanyName;
    if (m_ProductName.empty() || m_ProductName == kUnnamedProduct)
        m_ProductName = DataFolderName();
}

void PlayerSettings::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Must come before SetDomain, which would otherwise receive empty names or the placeholder.
    FillInMissingNames();
    // The player's preferences are kept per company and product.
    GetUserDefaults().SetDomain(m_CompanyName, m_ProductName);
}

void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    FillInMissingNames();
    // Values outside 0 to 2 move to the nearer end: 5 becomes 2 and -1 becomes 0.
    m_RenderingPath = std::clamp(m_RenderingPath, 0, 2);
}

// Compares the size with the four listed ratios and falls back on "others" only when none is near.
// 1280 by 1024 gives 1.25, which matches 5:4 alone, so that flag decides.
bool PlayerSettings::IsAspectRatioAllowed(int width, int height) const
{
    const AspectRatios& allowed = m_SupportedAspectRatios;
    // A zero side has no usable ratio; returning here also keeps the division below from a zero
    // height.
    if (width == 0 || height == 0)
        return allowed.others;
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    const std::pair<float, bool> listed[] = {{4.0f / 3.0f, allowed.fourToThree},
                                             {5.0f / 4.0f, allowed.fiveToFour},
                                             {16.0f / 10.0f, allowed.sixteenToTen},
                                             {16.0f / 9.0f, allowed.sixteenToNine}};
    bool matched = false;
    for (const auto& [listedRatio, isAllowed] : listed)
    {
        if (std::fabs(ratio - listedRatio) < kAspectRatioTolerance)
        {
            if (isAllowed)
                return true;
            // A forbidden match does not end the search, since a later entry may match as well. At
            // 1290 by 1000, with 4:3 forbidden and 5:4 allowed, the second entry still allows the
            // size.
            matched = true;
        }
    }
    // 2560 by 1080 gives about 2.37, near none of the four, so "others" decides; a size that
    // matched only forbidden ratios is refused whatever "others" says.
    return !matched && allowed.others;
}

void PlayerSettings::SetRunInBackground(bool runInBackground)
{
    m_RunInBackground = runInBackground;
    SetDirty();
}

PlayerSettings& GetPlayerSettings()
{
    return *GetPlayerSettingsPtr();
}

PlayerSettings* GetPlayerSettingsPtr()
{
    return GetManagerOfClass<PlayerSettings>(kPlayerSettingsSlot);
}
