/*
 * Builds a RIFF WAVE header byte by byte, low byte first whatever the host's byte order, so that
 * the samples can be appended straight after it.
 */
#include "Runtime/Audio/WaveHeader.h"

namespace
{
void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}
} // namespace

std::vector<std::uint8_t> MakeWaveHeader(int frequency, std::uint32_t dataBytes, int channels,
                                         int bitsPerSample)
{
    // Bytes per sample frame: 2 channels of 16 bits give 4.
    const std::uint32_t blockAlign = std::uint32_t(channels * bitsPerSample / 8);
    std::vector<std::uint8_t> header = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own tag and size field, 44 - 8 = 36: 1000 data bytes store
    // 1036.
    PutLittleEndian(header, dataBytes + 36, 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLittleEndian(header, 16, 4);
    PutLittleEndian(header, 1, 2);
    PutLittleEndian(header, std::uint32_t(channels), 2);
    PutLittleEndian(header, std::uint32_t(frequency), 4);
    PutLittleEndian(header, std::uint32_t(frequency) * blockAlign, 4);
    PutLittleEndian(header, blockAlign, 2);
    PutLittleEndian(header, std::uint32_t(bitsPerSample), 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    PutLittleEndian(header, dataBytes, 4);
    return header;
}
