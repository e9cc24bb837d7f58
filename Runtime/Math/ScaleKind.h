#pragma once

// Bit set that classifies a scale for the renderers and the box transform.
// A local scale is exactly one of 1, 2, 4 or 4 + 8; a transform chain's world
// kind combines them.
enum ScaleKind
{
    kUnitScale = 1,
    kUniformScale = 2,
    // Also every uniform scale that is zero or negative.
    kNonUniformScale = 4,
    // Only with kNonUniformScale: some component is zero or negative; in a
    // world kind, the world scale mirrors.
    kOddNegativeScale = 8,
};
