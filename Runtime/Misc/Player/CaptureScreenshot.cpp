/*
 * Holds at most one screenshot path between a request and the end of the frame, then reads the
 * window's pixels as RGBA, packs them to RGB and writes the file. A failed read and a failed write
 * have separate error messages, and neither is tried again.
 */
#include "Runtime/Misc/Player/CaptureScreenshot.h"

#include "Runtime/Graphics/ImageEncoding.h"
#include "Runtime/Misc/Player/PlayerManagerStubs.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"

#include <optional>
#include <vector>

namespace
{
constexpr const char* kReportFile = "Runtime/Misc/CaptureScreenshot";
constexpr int kCaptureFailedLine = 125;
constexpr int kStoreFailedLine = 92;

std::optional<std::string> g_PendingPath;

void ReportScreenshotError(const char* message, int line)
{
    ReportLogMessage(message, 0, kReportFile, line, kLogModeError, 0, 0);
}

// Alpha is dropped; rows stay bottom first.
std::vector<unsigned char> ConvertToRGB(const std::vector<unsigned char>& rgba)
{
    // Two RGBA pixels, 8 bytes, become 6 bytes of RGB.
    std::vector<unsigned char> rgb(rgba.size() / 4 * 3);
    for (size_t pixel = 0; pixel < rgba.size() / 4; ++pixel)
    {
        for (int channel = 0; channel < 3; ++channel)
            rgb[pixel * 3 + channel] = rgba[pixel * 4 + channel];
    }
    return rgb;
}

} // namespace

void QueueScreenshot(const std::string& path)
{
    g_PendingPath = MakeAbsolutePath(path);
}

void CaptureScreenshotIfRequested()
{
    if (!g_PendingPath)
        return;
    const std::string path = *g_PendingPath;
    // Cleared before the work starts, so that a failure below does not repeat on the next frame.
    g_PendingPath.reset();

    const RenderManager* render = GetRenderManagerPtr();
    const Rectf rect = render != nullptr ? render->GetWindowRect() : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const int width = int(rect.width);
    const int height = int(rect.height);
    // A window without area gives an empty buffer, which the test below reports as a failed
    // capture. The sides are widened before they are multiplied, so the product is not computed in
    // int.
    std::vector<unsigned char> rgba(width > 0 && height > 0 ? size_t(width) * size_t(height) * 4 : 0);
    ScreenPixelReader* reader = GetScreenPixelReader();
    if (rgba.empty() || reader == nullptr ||
        !reader->ReadScreenPixels(int(rect.x), int(rect.y), width, height, rgba.data()))
    {
        ReportScreenshotError("Failed to capture screen shot", kCaptureFailedLine);
        return;
    }
    std::vector<unsigned char> rgb = ConvertToRGB(rgba);
    // Rows are packed without padding: 640 pixels take 1920 bytes.
    const ImageReference image(width, height, width * 3, kTexFormatRGB24, rgb.data());
    if (!WritePNGFile(image, path))
        ReportScreenshotError("Failed to store screen shot", kStoreFailedLine);
}
