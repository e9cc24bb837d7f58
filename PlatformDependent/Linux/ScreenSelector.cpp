/*
 * Paints and runs a modal dialog by hand on an SDL window surface; one set of fixed rectangles
 * serves both the drawing in Draw and the hit tests in ControlAt and Click. The constructor copies
 * the stored choices into members, Open makes the window, and RunModal passes events to
 * HandleEvent and redraws after each until Play sets m_PlayPressed. Clicks and keys change only
 * the members, apart from input cells, which go to EditInputCell. Save is the one place that
 * writes the members to the preferences, so Quit leaves the stored choices as they were.
 */
#include "PlatformDependent/Linux/ScreenSelector.h"

#include "PlatformDependent/Linux/InputConfiguration.h"

#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/Misc/Player/QualitySettings.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/Utilities/Word.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace
{
// The constructor reads and Save writes under these same names; changing one cuts the dialog off
// from choices already stored.
constexpr const char* kWidthKey = "Screenmanager Resolution Width";
constexpr const char* kHeightKey = "Screenmanager Resolution Height";
constexpr const char* kFullscreenKey = "Screenmanager Is Fullscreen mode";
constexpr const char* kQualityKey = "MivraGraphicsQuality";
constexpr const char* kPressAltKey = "Screenmanager Press alt to display";
// Indexed by quality level. A larger kLevelCount would leave null names at the end, which Draw
// would pass to the font.
constexpr const char* kQualityNames[QualitySettings::kLevelCount] = {"Fastest", "Fast",      "Simple",
                                                                     "Good",    "Beautiful", "Fantastic"};

constexpr int kWindowWidth = 980;
constexpr int kWindowHeight = 340;
constexpr int kRowHeight = 22;
constexpr int kVisibleRows = 9;
// List heights are whole multiples of kRowHeight, so that Click can turn a y into a row by
// division. The rectangles must not overlap either, since ControlAt and Click settle on the first
// that holds the point.
constexpr SDL_Rect kResolutionList = {20, 40, 180, kRowHeight* kVisibleRows};
constexpr SDL_Rect kQualityList = {240, 40, 180, kRowHeight* QualitySettings::kLevelCount};
// The input table: name, primary and alternative columns, the key columns
// wide enough for the longest key names ("joystick 9 button 19").
constexpr SDL_Rect kInputList = {440, 40, 520, kRowHeight * 11};
// Draw indexes this by InputColumn, and Click compares against the second and third entries, so
// the order here must match the enumerators.
constexpr int kInputColumnX[] = {440, 620, 790};
constexpr SDL_Rect kWindowedBox = {20, 250, 200, kRowHeight};
constexpr SDL_Rect kOptionBox = {20, 275, 400, kRowHeight};
constexpr SDL_Rect kSaveAndQuitButton = {20, 302, 130, 28};
constexpr SDL_Rect kQuitButton = {220, 302, 90, 28};
constexpr SDL_Rect kPlayButton = {330, 302, 90, 28};

// Packed as 0xRRGGBB, the order in which Fill takes them apart.
constexpr unsigned kBackground = 0xECECEC, kText = 0x202020, kSelection = 0x3C78D8, kSelectedText = 0xFFFFFF,
                   kFrame = 0x9A9A9A, kButton = 0xFAFAFA;

// Each input column ends where the next one begins, the last at the
// table's right edge.
int InputCellWidth(int column)
{
    // With the present columns the widths are 620 - 440 = 180, 790 - 620 = 170 and, up to the
    // table's edge, 960 - 790 = 170.
    const int right =
        column + 1 < int(std::size(kInputColumnX)) ? kInputColumnX[column + 1] : kInputList.x + kInputList.w;
    return right - kInputColumnX[column];
}

bool Inside(const SDL_Rect& rect, int x, int y)
{
    // SDL counts the left and top edges in and the right and bottom ones out, so a row found by
    // division stays in the list: 198 pixels of height give at most 197 / 22 = 8, the ninth row.
    const SDL_Point point = {x, y};
    return SDL_PointInRect(&point, &rect) == SDL_TRUE;
}

void Fill(SDL_Surface* surface, const SDL_Rect& rect, unsigned rgb)
{
    // The casts keep the low byte of each shift: 0x3C78D8 splits into 0x3C, 0x78 and 0xD8. MapRGB
    // then fits the colour to whatever pixel format the surface has.
    SDL_FillRect(surface, &rect, SDL_MapRGB(surface->format, Uint8(rgb >> 16), Uint8(rgb >> 8), Uint8(rgb)));
}

void Frame(SDL_Surface* surface, const SDL_Rect& rect, unsigned fill)
{
    // The whole rectangle takes the border colour first; the inner fill, one pixel smaller on each
    // side, leaves a thin outline.
    Fill(surface, rect, kFrame);
    Fill(surface, {rect.x + 1, rect.y + 1, rect.w - 2, rect.h - 2}, fill);
}
} // namespace

ScreenSelector::ScreenSelector()
{
    ScreenManager& screen = GetScreenManager();
    m_Resolutions = screen.GetResolutions(0);
    m_SelectedRow = ScreenManager::FindClosestResolution(m_Resolutions, PlayerPrefs::GetInt(kWidthKey),
                                                         PlayerPrefs::GetInt(kHeightKey));
    // Puts the selected row at the bottom of the list when it lies beyond the first nine: row 12
    // gives 12 - 9 + 1 = 4, showing rows 4 to 12. With no selection (-1) the result is 0.
    m_FirstVisibleRow = std::max(0, m_SelectedRow - kVisibleRows + 1);
    m_Windowed = PlayerPrefs::GetInt(kFullscreenKey) == 0;
    m_OptionKey = PlayerPrefs::GetInt(kPressAltKey) != 0;
    m_Quality = PlayerPrefs::GetInt(kQualityKey);
}

ScreenSelector::~ScreenSelector()
{
    if (m_Window != nullptr)
        SDL_DestroyWindow(m_Window);
}

bool ScreenSelector::Open(const std::string& title)
{
    // Starts the video subsystem only if nothing else has; the destructor takes down just the
    // window, so the subsystem stays up for the rest of the start.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    // A plain memory frame buffer: a GL one would be a second GL context
    // beside the player's.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    m_Window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowWidth,
                                kWindowHeight, 0);
    // When only the font fails, the window already exists; it stays in m_Window for the destructor
    // to destroy.
    if (m_Window == nullptr || !m_Font.Load(14))
        return false;
    Draw();
    return true;
}

void ScreenSelector::RunModal()
{
    SDL_Event event;
    // SDL_WaitEvent gives 0 on an error, which also ends the loop, then with nothing saved.
    while (!m_PlayPressed && SDL_WaitEvent(&event) != 0)
    {
        // True comes back even for events that change nothing, so the picture is also renewed when
        // the window is uncovered.
        if (HandleEvent(event))
            Draw();
    }
}

bool ScreenSelector::HandleEvent(const SDL_Event& event)
{
    const int rows = int(m_Resolutions.size());
    switch (event.type)
    {
    case SDL_QUIT:
        // Quit does not return, so control never runs on into the next case.
        Quit();
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            Quit();
        break;
    case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)
            Play();
        else if (event.key.keysym.sym == SDLK_DOWN && m_SelectedRow + 1 < rows)
            ++m_SelectedRow;
        else if (event.key.keysym.sym == SDLK_UP && m_SelectedRow > 0)
            --m_SelectedRow;
        // Scrolls just far enough to keep the selection in view: for row 12 the first visible row
        // may be 4 to 12. The max calls hold both bounds at 0 when the selection is -1, as
        // std::clamp needs a lower bound no greater than the upper.
        m_FirstVisibleRow = std::clamp(m_FirstVisibleRow, std::max(0, m_SelectedRow - kVisibleRows + 1),
                                       std::max(0, m_SelectedRow));
        break;
    case SDL_MOUSEWHEEL:
        // Turning the wheel up (positive y) moves to earlier rows. The last page stays full: with
        // 30 input rows and 11 shown, the first row stops at 19.
        m_FirstInputRow = std::clamp(m_FirstInputRow - event.wheel.y, 0,
                                     std::max(0, GetInputRowCount() - kInputList.h / kRowHeight));
        break;
    // A control acts on the release, as buttons do: the window may close on
    // it, and a release the window never saw would leave the button held
    // for the game's window, which then loses its first press.
    case SDL_MOUSEBUTTONDOWN:
        // Kept as the rectangle's address, which is stable because the rectangles are constants at
        // namespace scope. A press outside them stores null, and its release does nothing.
        if (event.button.button == SDL_BUTTON_LEFT)
            m_PressedControl = ControlAt(event.button.x, event.button.y);
        break;
    case SDL_MOUSEBUTTONUP:
        // A whole list counts as one control: pressing on one row and releasing on another picks
        // the row under the release.
        if (event.button.button == SDL_BUTTON_LEFT && m_PressedControl != nullptr &&
            ControlAt(event.button.x, event.button.y) == m_PressedControl)
            Click(event.button.x, event.button.y);
        m_PressedControl = nullptr;
        break;
    default:
        break;
    }
    // After Play the caller must not draw again; RunModal leaves its loop on the same flag.
    return !m_PlayPressed;
}

const SDL_Rect* ScreenSelector::ControlAt(int x, int y)
{
    for (const SDL_Rect* control : {&kResolutionList, &kQualityList, &kInputList, &kWindowedBox, &kOptionBox,
                                    &kPlayButton, &kQuitButton, &kSaveAndQuitButton})
        if (Inside(*control, x, y))
            return control;
    return nullptr;
}

void ScreenSelector::Click(int x, int y)
{
    if (Inside(kResolutionList, x, y))
    {
        // With row 4 at the top, a click at y = 90 gives 4 + (90 - 40) / 22 = row 6. A list
        // shorter than nine rows has blank space below, which the test after this ignores.
        const int row = m_FirstVisibleRow + (y - kResolutionList.y) / kRowHeight;
        if (row < int(m_Resolutions.size()))
            m_SelectedRow = row;
    }
    else if (Inside(kQualityList, x, y))
        m_Quality = (y - kQualityList.y) / kRowHeight;
    else if (Inside(kInputList, x, y))
    {
        // For example x = 700 is past 620 but short of 790, so it falls in the primary column.
        const InputColumn column = x < kInputColumnX[1]   ? kInputNameColumn
                                   : x < kInputColumnX[2] ? kInputPrimaryColumn
                                                          : kInputAlternativeColumn;
        EditInputCell(m_FirstInputRow + (y - kInputList.y) / kRowHeight, column);
    }
    else if (Inside(kWindowedBox, x, y))
        m_Windowed = !m_Windowed;
    else if (Inside(kOptionBox, x, y))
        m_OptionKey = !m_OptionKey;
    else if (Inside(kPlayButton, x, y))
        Play();
    else if (Inside(kQuitButton, x, y))
        Quit();
    else if (Inside(kSaveAndQuitButton, x, y))
        SaveAndQuit();
}

void ScreenSelector::Play()
{
    m_PlayPressed = true;
    Save();
}

void ScreenSelector::Save()
{
    // Without display modes no row is selected: the stored size stays.
    if (m_SelectedRow >= 0 && m_SelectedRow < int(m_Resolutions.size()))
    {
        PlayerPrefs::SetInt(kWidthKey, m_Resolutions[size_t(m_SelectedRow)].width);
        PlayerPrefs::SetInt(kHeightKey, m_Resolutions[size_t(m_SelectedRow)].height);
    }
    // The member says windowed and the key says full screen, so the value is turned round here as
    // it is in the constructor.
    PlayerPrefs::SetInt(kFullscreenKey, m_Windowed ? 0 : 1);
    PlayerPrefs::SetInt(kQualityKey, m_Quality);
    PlayerPrefs::SetInt(kPressAltKey, m_OptionKey ? 1 : 0);
    if (m_Window != nullptr)
    {
        // The monitor the dialog stands on becomes the player's display, so dragging the dialog
        // across chooses another. A negative index is SDL's failure, and both display settings are
        // then left alone.
        if (const int display = SDL_GetWindowDisplayIndex(m_Window); display >= 0)
        {
            SetContextDisplayID(display);
            GetScreenManager().SetDisplayID(display);
        }
    }
    PlayerPrefs::Sync();
}

void ScreenSelector::SaveAndQuit()
{
    Save();
    // std::exit skips the destructors of local objects, so the selector in RunScreenSelector is
    // not destroyed on this way out; static objects still are.
    std::exit(1);
}

void ScreenSelector::Quit()
{
    std::exit(1);
}

void ScreenSelector::Draw()
{
    // Fetched anew for each drawing, since SDL may replace a window's surface; a kept pointer
    // could go stale.
    SDL_Surface* surface = m_Window != nullptr ? SDL_GetWindowSurface(m_Window) : nullptr;
    if (surface == nullptr)
        return;
    Fill(surface, {0, 0, surface->w, surface->h}, kBackground);
    m_Font.Draw(surface, kResolutionList.x, 14, "Screen resolution", kText);
    m_Font.Draw(surface, kQualityList.x, 14, "Graphics quality", kText);

    Frame(surface, kResolutionList, 0xFFFFFF);
    for (int i = 0; i < kVisibleRows && m_FirstVisibleRow + i < int(m_Resolutions.size()); ++i)
    {
        const int row = m_FirstVisibleRow + i;
        // Inset by a pixel so that the highlight leaves the frame whole: the third visible row
        // starts at 40 + 2 * 22 + 1 = 85 and is 20 high.
        const SDL_Rect line = {kResolutionList.x + 1, kResolutionList.y + i * kRowHeight + 1,
                               kResolutionList.w - 2, kRowHeight - 2};
        if (row == m_SelectedRow)
            Fill(surface, line, kSelection);
        const ScreenResolution& resolution = m_Resolutions[size_t(row)];
        m_Font.Draw(surface, line.x + 6, line.y + 2,
                    FormatString("%d x %d", resolution.width, resolution.height),
                    row == m_SelectedRow ? kSelectedText : kText, line.w - 6);
    }
    Frame(surface, kQualityList, 0xFFFFFF);
    for (int level = 0; level < QualitySettings::kLevelCount; ++level)
    {
        const SDL_Rect line = {kQualityList.x + 1, kQualityList.y + level * kRowHeight + 1,
                               kQualityList.w - 2, kRowHeight - 2};
        if (level == m_Quality)
            Fill(surface, line, kSelection);
        m_Font.Draw(surface, line.x + 6, line.y + 2, kQualityNames[level],
                    level == m_Quality ? kSelectedText : kText, line.w - 6);
    }
    m_Font.Draw(surface, kInputList.x, 14, "Input", kText);
    Frame(surface, kInputList, 0xFFFFFF);
    // Stops at the table's 11 rows or at the last input row, whichever comes first. Text starts 6
    // pixels into its cell and is given 12 less than the width, leaving 6 free on the right.
    for (int i = 0; i < kInputList.h / kRowHeight && m_FirstInputRow + i < GetInputRowCount(); ++i)
        for (const InputColumn column : {kInputNameColumn, kInputPrimaryColumn, kInputAlternativeColumn})
            m_Font.Draw(surface, kInputColumnX[column] + 6, kInputList.y + i * kRowHeight + 3,
                        GetInputCellText(m_FirstInputRow + i, column), kText, InputCellWidth(column) - 12);
    m_Font.Draw(surface, kWindowedBox.x, kWindowedBox.y, m_Windowed ? "[x] Windowed" : "[ ] Windowed", kText);
    m_Font.Draw(surface, kOptionBox.x, kOptionBox.y,
                std::string(m_OptionKey ? "[x]" : "[ ]") + " Show this dialog only when Alt is held", kText);
    for (const auto& [rect, label] : {std::pair{kSaveAndQuitButton, "Save and Quit"},
                                      std::pair{kQuitButton, "Quit"}, std::pair{kPlayButton, "Play!"}})
    {
        Frame(surface, rect, kButton);
        m_Font.Draw(surface, rect.x + 10, rect.y + 5, label, kText);
    }
    // Everything above went to memory; this call brings it to the screen.
    SDL_UpdateWindowSurface(m_Window);
}

void RunScreenSelector(const std::string& title)
{
    ScreenSelector selector;
    if (!selector.Open(title))
    {
        // A dialog that cannot open does not stop the start: the stored choices simply stay in
        // force.
        ConsolePrintf("Couldn't load Screen selector nib!\n");
        return;
    }
    selector.RunModal();
}
