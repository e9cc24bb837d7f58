#pragma once
// Text for the player's own dialogs: the system's sans-serif face (found
// through fontconfig), drawn with FreeType onto an SDL surface.

#include <climits>
#include <string>

struct SDL_Surface;

class DialogFont
{
public:
    DialogFont() = default;
    ~DialogFont();
    DialogFont(const DialogFont&) = delete;
    DialogFont& operator=(const DialogFont&) = delete;

    // False when no face can be found or opened; drawing then does nothing.
    bool Load(int pixelHeight);
    // UTF-8 text (a text that is not is taken as Latin-1, byte by byte);
    // the baseline is at y + the face's ascent. Nothing is drawn right of
    // x + width, so that a long text stays in its cell.
    void Draw(SDL_Surface* surface, int x, int y, const std::string& text, unsigned rgb,
              int width = INT_MAX) const;
    int GetLineHeight() const { return m_LineHeight; }

private:
    void* m_Library = nullptr;
    void* m_Face = nullptr;
    int m_Ascent = 0;
    int m_LineHeight = 0;
};
