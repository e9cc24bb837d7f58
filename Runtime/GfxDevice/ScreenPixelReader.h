#pragma once
// The read-back that screenshots need of whatever draws the screen: the
// graphics device registers itself while it exists. Main thread only.

class ScreenPixelReader
{
public:
    virtual ~ScreenPixelReader() = default;
    // The frame buffer rectangle as RGBA32 rows, the bottom row first.
    virtual bool ReadScreenPixels(int x, int y, int width, int height, unsigned char* rgba) = 0;
};

// Null when nothing can read the screen.
void SetScreenPixelReader(ScreenPixelReader* reader);
ScreenPixelReader* GetScreenPixelReader();
