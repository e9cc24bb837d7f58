#pragma once
// The attenuation curve of the built-in attenuation lookup, over the
// squared distance divided by the squared range: 1 / (1 + 25 x), fading
// linearly to 0 between 64 % and 100 % of the range.

float ComputeLightFalloff(float normalizedSquaredDistance);
