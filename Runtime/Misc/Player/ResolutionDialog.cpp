/*
 * Sets up the start-up preferences and decides whether a configuration window is shown.
 * ShowResolutionDialog registers defaults from the player and quality settings, copies saved key
 * and joystick assignments into the input axes, then calls the installed window function or logs
 * that there is none. Whenever it returns, it returns true.
 */
#include "Runtime/Misc/Player/ResolutionDialog.h"

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Misc/Player/QualitySettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr const char* kPressAltToDisplay = "Screenmanager Press alt to display";

ResolutionDialogWindow g_Window = nullptr;

void ReadKey(const std::string& key, KeyCode& code)
{
    if (const KeyCode saved = StringToKey(PlayerPrefs::GetString(key)); saved != kNoKey)
        code = saved;
}

void ReadNumber(const std::string& key, int& value)
{
    const std::string text = PlayerPrefs::GetString(key);
    // Text that is not a number must not reach ParseInt, or its result would replace the axis's
    // own value.
    if (LooksNumeric(text))
        value = ParseInt(text);
}
} // namespace

bool ShowResolutionDialog()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return true;
    PlayerPrefs::RegisterDefaultInt("Screenmanager Resolution Width", settings->GetDefaultScreenWidth());
    PlayerPrefs::RegisterDefaultInt("Screenmanager Resolution Height", settings->GetDefaultScreenHeight());
    PlayerPrefs::RegisterDefaultInt("Screenmanager Is Fullscreen mode",
                                    settings->GetDefaultIsFullScreen() ? 1 : 0);
    if (const QualitySettings* quality = GetQualitySettingsPtr())
        PlayerPrefs::RegisterDefaultInt("MivraGraphicsQuality", quality->GetCurrentLevel());
    // A setting of 1 gives a default of 0, which shows the dialog below; other non-zero settings
    // give 1, which keeps it hidden unless the saved preference is 0.
    PlayerPrefs::RegisterDefaultInt(kPressAltToDisplay, settings->GetDisplayResolutionDialog() == 1 ? 0 : 1);
    // Comes after the defaults, so they are registered even when the dialog is off; the saved
    // input assignments are not read in that case.
    if (settings->GetDisplayResolutionDialog() == 0)
        return true;
    ReadInputPreferences();
    // The Option key's state at launch cannot be read through SDL before a
    // window has had events: only the preference shows the dialog.
    if (PlayerPrefs::GetInt(kPressAltToDisplay) != 0)
        return true;
    if (g_Window == nullptr)
        ConsolePrintf("Couldn't load Screen selector nib!\n");
    else
        g_Window(settings->GetProductName() + " Configuration");
    return true;
}

void SetResolutionDialogWindow(ResolutionDialogWindow window)
{
    g_Window = window;
}

void ReadInputPreferences()
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    for (InputAxis& axis : input->GetAxes())
    {
        const std::string& name = axis.m_Name;
        if (axis.type == InputAxis::kKeyOrButton)
        {
            // The key preferences have no space before the axis name but the joystick ones do:
            // "Fire" is read from "__Input Key PosFire" and from "__Input Joystick Axis Fire".
            ReadKey("__Input Key Pos" + name, axis.positiveButton);
            ReadKey("__Input Key Neg" + name, axis.negativeButton);
            ReadKey("__Input Key Alt Pos" + name, axis.altPositiveButton);
            ReadKey("__Input Key Alt Neg" + name, axis.altNegativeButton);
        }
        else if (axis.type == InputAxis::kJoystickAxis)
        {
            ReadNumber("__Input Joystick Number " + name, axis.joyNum);
            ReadNumber("__Input Joystick Axis " + name, axis.axis);
        }
    }
}
