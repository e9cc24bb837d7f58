/*
 * Multiplies each sample by its window weight, transforms the block in place with an iterative FFT
 * in double precision, and scales the lower half of the bins by 1 / size. The size has to be a
 * power of two, because the reordering and the passes step through it by halving and doubling.
 */
#include "Runtime/Audio/Kit/AudioKitSpectrum.h"

#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace
{
double WindowAt(int window, int i, int size)
{
    // Runs from 0 to 1 inclusive, so the first and last samples get the same weight.
    const double x = double(i) / double(size - 1);
    const double tau = 2.0 * M_PI;
    switch (window)
    {
    case kAudioKitWindowTriangle:
        return 1.0 - std::fabs(2.0 * x - 1.0);
    case kAudioKitWindowHamming:
        return 0.54 - 0.46 * std::cos(tau * x);
    case kAudioKitWindowHanning:
        return 0.5 - 0.5 * std::cos(tau * x);
    case kAudioKitWindowBlackman:
        return 0.42 - 0.5 * std::cos(tau * x) + 0.08 * std::cos(2.0 * tau * x);
    case kAudioKitWindowBlackmanHarris:
        return 0.35875 - 0.48829 * std::cos(tau * x) + 0.14128 * std::cos(2.0 * tau * x) -
               0.01168 * std::cos(3.0 * tau * x);
    default:
        return 1.0;
    }
}

void FastFourierTransform(std::vector<std::complex<double>>& values)
{
    const std::size_t size = values.size();
    // j counts in bit-reversed order, carrying from the top bit downwards: for size 8 it takes 4,
    // 2, 6, 1, 5, 3, 7 as i goes from 1 to 7.
    for (std::size_t i = 1, j = 0; i < size; ++i)
    {
        std::size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping only when i < j exchanges each pair once; a second swap would undo the first.
        if (i < j)
            std::swap(values[i], values[j]);
    }
    // Each pass joins neighbouring transforms of length / 2 into one of `length`.
    for (std::size_t length = 2; length <= size; length <<= 1)
    {
        const std::complex<double> step = std::polar(1.0, -2.0 * M_PI / double(length));
        for (std::size_t start = 0; start < size; start += length)
        {
            std::complex<double> twiddle = 1.0;
            for (std::size_t k = 0; k < length / 2; ++k)
            {
                const std::complex<double> even = values[start + k];
                const std::complex<double> odd = values[start + k + length / 2] * twiddle;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
                twiddle *= step;
            }
        }
    }
}
} // namespace

void ComputeSpectrum(const float* samples, int size, int window, float* magnitudes)
{
    std::vector<std::complex<double>> values(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        values[std::size_t(i)] = double(samples[i]) * WindowAt(window, i, size);
    FastFourierTransform(values);
    // For real samples the upper half mirrors the lower.
    for (int k = 0; k < size / 2; ++k)
        magnitudes[k] = float(std::abs(values[std::size_t(k)]) / double(size));
}
