#pragma once

struct Rectf
{
    float x, y, width, height;

    Rectf() = default;
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight)
        : x(inX), y(inY), width(inWidth), height(inHeight)
    {
    }

    friend constexpr bool operator==(const Rectf&, const Rectf&) = default;

    // Clips this rectangle to other; disjoint rectangles leave a width or
    // height of 0 at the larger corner.
    void Intersect(const Rectf& other);
};
