// Writes the seed inputs of the AudioClip fuzzer into the folder it is given:
// short sounds of each kind the kit decodes, behind the four bytes that pick
// the clip's type, flags, rate and move.
#include "Tests/TestSupport/Audio/OggVorbisFixture.h"
#include "Tests/TestSupport/Audio/SoundFileFixture.h"

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    struct Seed
    {
        std::string name;
        std::vector<std::uint8_t> prefix;
        std::vector<std::uint8_t> data;
    };
    std::vector<Seed> seeds = {
        {"vorbis", {1, 0, 160, 3}, MakeOggVorbis(1, 22050, 4410)},
        {"vorbis-streamed-looping", {1, 10, 96, 200}, MakeOggVorbis(2, 44100, 4410)},
        {"vorbis-chained",
         {0, 2, 200, 1},
         ChainOggVorbis({MakeOggVorbis(1, 8000, 800), MakeOggVorbis(2, 8000, 800)})},
        {"wave", {2, 8, 130, 5}, MakeSoundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 800)},
        {"wave-float", {2, 2, 40, 0}, MakeSoundFile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 11025, 500)},
        {"aiff", {0, 0, 128, 9}, MakeSoundFile(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 8000, 400)},
        {"mpeg", {4, 10, 150, 2}, MakeSoundFile(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 8000, 1152)},
        {"module", {4, 8, 128, 7}, MakeTrackerModule()},
        {"module-long", {4, 0, 250, 255}, MakeTrackerModule(16, 31, 32)},
        {"raw", {3, 1, 128, 0}, std::vector<std::uint8_t>(256, 0x40)},
    };
    // A streamed clip whose setup header is damaged past the page checks,
    // left to the content and named as Vorbis, looping and moved.
    const std::vector<std::uint8_t> streamed = MakeOggVorbis(2, 44100, 44100);
    for (const std::size_t offset : {600, 1200, 2000})
        for (const std::uint8_t type : {0, 1})
            seeds.push_back(
                {"vorbis-streamed-setup-" + std::to_string(offset) + "-type-" + std::to_string(type),
                 {type, 10, 160, 100},
                 WithByteDamaged(streamed, offset, 0xFF)});
    for (const Seed& seed : seeds)
    {
        std::ofstream out(folder / seed.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.prefix.data()), std::streamsize(seed.prefix.size()));
        out.write(reinterpret_cast<const char*>(seed.data.data()), std::streamsize(seed.data.size()));
    }
    return 0;
}
