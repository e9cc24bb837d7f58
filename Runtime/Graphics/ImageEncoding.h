#pragma once
// The one PNG encoder: texture encoding and screenshots both write through it.

#include "Runtime/Graphics/Image.h"

#include <cstdint>
#include <string>
#include <vector>

// Appends the image as a PNG (RGB for RGB24 and RGB16, else RGBA), top row
// first; true when the output holds bytes afterwards.
bool EncodeToPNG(const ImageReference& image, std::vector<std::uint8_t>& output);
// Nothing is written when encoding fails.
bool WritePNGFile(const ImageReference& image, const std::string& path);
