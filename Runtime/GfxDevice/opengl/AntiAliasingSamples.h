#pragma once
// How many anti-aliasing samples a drawing surface may have within the
// video memory of the global capability record.

// Sizes are bytes per pixel. Halves the requested samples until the surface
// fits in the budget; 0 when the GL has no multisampling or a single sample
// (or none, or a negative count) is all that is left.
int ChooseAntiAliasingSamples(int width, int height, int colorBytes, int frontBytes, int depthBytes,
                              int samples);
