#pragma once
// The magnitude spectrum of a block of samples, by a windowed radix-2 FFT.

enum AudioKitWindow
{
    kAudioKitWindowRectangular = 0,
    kAudioKitWindowTriangle = 1,
    kAudioKitWindowHamming = 2,
    kAudioKitWindowHanning = 3,
    kAudioKitWindowBlackman = 4,
    kAudioKitWindowBlackmanHarris = 5,
};

// `size` samples (a power of two) give size / 2 magnitudes, scaled so that a
// sine of amplitude a shows about a / 2 at its bin under the rectangular
// window. An unknown window is the rectangular one.
void ComputeSpectrum(const float* samples, int size, int window, float* magnitudes);
