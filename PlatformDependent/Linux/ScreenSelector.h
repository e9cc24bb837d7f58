#pragma once
// The start-up configuration dialog's window: the display modes, windowed
// or full screen, the quality level, the game's input assignments (a click
// on a key or joystick cell captures a new one) and the show-only-with-Alt box, with
// Play, Quit and Save and Quit. Play (or Return) saves the choices in the
// player preferences and goes on with the start; Quit, Save and Quit and
// closing the window end the process with status 1. Main thread.

#include "PlatformDependent/Linux/DialogFont.h"
#include "Runtime/Misc/Player/ScreenManager.h"

#include <string>
#include <vector>

struct SDL_Rect;
struct SDL_Window;
union SDL_Event;

class ScreenSelector
{
public:
    ScreenSelector();
    ~ScreenSelector();
    ScreenSelector(const ScreenSelector&) = delete;
    ScreenSelector& operator=(const ScreenSelector&) = delete;

    // Makes the window with the saved choices; false when it cannot be made.
    bool Open(const std::string& title);
    // Until Play; the other ways out end the process.
    void RunModal();
    // False once the user chose to play.
    bool HandleEvent(const SDL_Event& event);

    void Play();
    void Save();
    [[noreturn]] void SaveAndQuit();
    [[noreturn]] void Quit();

    const std::vector<ScreenResolution>& GetResolutions() const { return m_Resolutions; }
    int GetSelectedRow() const { return m_SelectedRow; }
    bool IsPlayPressed() const { return m_PlayPressed; }
    SDL_Window* GetWindow() const { return m_Window; }

private:
    void Draw();
    // The list, box or button at a point of the window; null for none.
    static const SDL_Rect* ControlAt(int x, int y);
    void Click(int x, int y);

    SDL_Window* m_Window = nullptr;
    DialogFont m_Font;
    std::vector<ScreenResolution> m_Resolutions;
    int m_SelectedRow = -1;
    int m_FirstVisibleRow = 0;
    int m_FirstInputRow = 0;
    bool m_Windowed = true;
    bool m_OptionKey = true;
    int m_Quality = 0;
    bool m_PlayPressed = false;
    const SDL_Rect* m_PressedControl = nullptr;
};

// The dialog window the start-up shows.
void RunScreenSelector(const std::string& title);
