#pragma once
// Screenshots that scripts ask for: the request keeps only the path, and the
// picture is read back and written as an RGB PNG at the end of the frame,
// after everything has rendered. Main thread only.

#include "Runtime/GfxDevice/ScreenPixelReader.h"

#include <string>

// A relative path is taken against the data folder; a later request
// replaces a pending one.
void QueueScreenshot(const std::string& path);
// The frame loop's end-of-frame step; the request is dropped either way.
void CaptureScreenshotIfRequested();
