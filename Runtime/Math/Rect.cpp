/*
 * Takes the larger of the lower corners and the smaller of the upper ones; x and y change last
 * because the sizes need their old values.
 */
#include "Runtime/Math/Rect.h"

#include <algorithm>

void Rectf::Intersect(const Rectf& other)
{
    const float newX = std::max(x, other.x);
    const float newY = std::max(y, other.y);
    width = std::max(std::min(other.x + other.width, x + width) - newX, 0.0f);
    height = std::max(std::min(other.y + other.height, y + height) - newY, 0.0f);
    x = newX;
    y = newY;
}
