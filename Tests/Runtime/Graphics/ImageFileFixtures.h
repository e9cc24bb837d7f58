#pragma once
// Small PNG and JPEG files made in memory for the image loading tests.

#include <cstdint>
#include <vector>

struct PNGFixture
{
    int width = 1, height = 1;
    int colorType = 2;
    int bitDepth = 8;
    bool interlaced = false;
    // Rows as the file stores them, top row first.
    std::vector<std::uint8_t> rows;
    // RGB triples for a palette image, and its transparency entries.
    std::vector<std::uint8_t> palette;
    std::vector<std::uint8_t> transparency;
    double gamma = 0.0;
};

std::vector<std::uint8_t> MakePNG(const PNGFixture& fixture);

// Samples top row first: 1 (grey), 3 (RGB) or 4 (CMYK) per pixel.
std::vector<std::uint8_t> MakeJPEG(int width, int height, int components,
                                   const std::vector<std::uint8_t>& samples);
