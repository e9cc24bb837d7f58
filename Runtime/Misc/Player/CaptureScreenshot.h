#pragma once
// Screenshots that scripts ask for: the request keeps only the path, and the
// picture is read back and written as an RGB PNG at the end of the frame,
// after everything has rendered. Main thread only.

#include <string>

// What the capture needs of the graphics device: the frame buffer rectangle
// as RGBA32 rows, the bottom row first.
class ScreenPixelReader
{
public:
    virtual ~ScreenPixelReader() = default;
    virtual bool ReadScreenPixels(int x, int y, int width, int height, unsigned char* rgba) = 0;
};
// Without a reader every capture fails.
void SetScreenPixelReader(ScreenPixelReader* reader);

// A relative path is taken against the data folder; a later request
// replaces a pending one.
void QueueScreenshot(const std::string& path);
// The frame loop's end-of-frame step; the request is dropped either way.
void CaptureScreenshotIfRequested();
