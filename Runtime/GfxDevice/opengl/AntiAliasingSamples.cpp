/*
 * Halves the requested sample count until the surface's estimated memory fits a budget taken from
 * the card's video memory.
 */
#include "Runtime/GfxDevice/opengl/AntiAliasingSamples.h"

#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"

#include <algorithm>
#include <cstdint>

int ChooseAntiAliasingSamples(int width, int height, int colorBytes, int frontBytes, int depthBytes,
                              int samples)
{
    // A count below 2 asks for no multisampling; a negative one must not
    // reach a pixel format.
    if (!gGraphicsCaps.hasMultiSample || samples < 2)
        return 0;
    const std::int64_t videoMemoryKB = static_cast<std::int64_t>(gGraphicsCaps.videoMemoryMB * 1024.0f);
    // Below 80 MB the fixed 16 MB reserve is the tighter limit, above it the 80 percent share.
    const std::int64_t budgetKB =
        std::min(videoMemoryKB - 16384, static_cast<std::int64_t>(videoMemoryKB * 0.8));
    for (;;)
    {
        // Only colour and depth grow with the samples. At 1024 x 1024 with 4 bytes each, 8 samples
        // need 69632 KB and 4 need 36864; a 64 MB card allows 49152, so 8 becomes 4.
        const std::int64_t neededKB = static_cast<std::int64_t>(width) * height *
                                      ((colorBytes + depthBytes) * std::max(samples, 1) + frontBytes) / 1024;
        if (neededKB < budgetKB)
            break;
        samples /= 2;
        if (samples <= 1)
            break;
    }
    return samples == 1 ? 0 : samples;
}
