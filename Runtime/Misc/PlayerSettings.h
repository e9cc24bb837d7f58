#pragma once
// The game's publishing settings: company and product name, the default
// window, whether the resolution dialog shows, the rendering path, running in
// the background and the screen aspect ratios the player may offer. Several
// fields serve other players of the engine; they are read and written back
// unchanged.

#include "Runtime/BaseClasses/GameManager.h"

#include <string>

// Which ratios of width to height the display-mode list may offer; "Others"
// allows every ratio that is none of the four.
struct AspectRatios
{
    bool fourToThree = true;
    bool fiveToFour = true;
    bool sixteenToTen = true;
    bool sixteenToNine = true;
    bool others = true;

    static const char* GetTypeString() { return "AspectRatios"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fourToThree, "4:3");
        transfer.Transfer(fiveToFour, "5:4");
        transfer.Transfer(sixteenToTen, "16:10");
        transfer.Transfer(sixteenToNine, "16:9");
        transfer.Transfer(others, "Others");
    }
};

class PlayerSettings : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager, 129)
    MIVRA_DECLARE_SERIALIZE()

    PlayerSettings(BaseAllocator* allocator, ObjectCreationMode mode);

    // Registers the old names of the web window size, so that older data loads.
    static void InitializeClass();
    static void CleanupClass();

    // Fills in missing names and makes them the player preferences' domain.
    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;

    bool IsAspectRatioAllowed(int width, int height) const;

    const std::string& GetCompanyName() const { return m_CompanyName; }
    const std::string& GetProductName() const { return m_ProductName; }
    int GetDefaultScreenWidth() const { return m_DefaultScreenWidth; }
    int GetDefaultScreenHeight() const { return m_DefaultScreenHeight; }
    int GetDefaultWebScreenWidth() const { return m_DefaultWebScreenWidth; }
    int GetDefaultWebScreenHeight() const { return m_DefaultWebScreenHeight; }
    int GetRenderingPath() const { return m_RenderingPath; }
    int GetDisplayResolutionDialog() const { return m_DisplayResolutionDialog; }
    bool GetDefaultIsFullScreen() const { return m_DefaultIsFullScreen; }
    bool GetRunInBackground() const { return m_RunInBackground; }
    void SetRunInBackground(bool runInBackground);
    bool GetCaptureSingleScreen() const { return m_CaptureSingleScreen; }
    const AspectRatios& GetSupportedAspectRatios() const { return m_SupportedAspectRatios; }
    // Empty in this player; only scripts read them.
    const std::string& GetAbsoluteURL() const { return m_AbsoluteURL; }
    const std::string& GetSrcValue() const { return m_SrcValue; }

private:
    void FillInMissingNames();

    std::string m_UnusedText;
    int m_DefaultScreenOrientation = 0;
    int m_TargetDevice = 2;
    int m_TargetPlatform = 0;
    int m_TargetResolution = 0;
    bool m_OverrideIPodMusic = false;
    std::string m_CompanyName;
    std::string m_ProductName;
    int m_DefaultScreenWidth = 1024;
    int m_DefaultScreenHeight = 768;
    int m_DefaultWebScreenWidth = 600;
    int m_DefaultWebScreenHeight = 450;
    int m_RenderingPath = 1;
    int m_DisplayResolutionDialog = 1;
    bool m_DefaultIsFullScreen = false;
    bool m_UseAlphaInDashboard = false;
    bool m_RunInBackground = false;
    bool m_CaptureSingleScreen = false;
    bool m_UnusedFlag = false;
    AspectRatios m_SupportedAspectRatios;
    int m_FirstStreamedLevelWithResources = 0;
    int m_RebuildLibraryVersion = 0;
    int m_ForwardCompatibleVersion = 30;
    int m_StandardAssetsVersion = 0;
    std::string m_AbsoluteURL;
    std::string m_SrcValue;
};

// The manager of its slot; the slot must be filled.
PlayerSettings& GetPlayerSettings();
// Null while the slot is empty, as it is before "mainData" is loaded.
PlayerSettings* GetPlayerSettingsPtr();
