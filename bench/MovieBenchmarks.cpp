// Movie playback: decoding and converting every picture of a 640x480, 30 fps
// movie against the movie's own duration (real-time playback needs a
// fraction below 1), and converting one 640x480 picture to ARGB against
// copying its 1.2 MB of pixels.
#include "Runtime/Graphics/MovieTexture.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
// Drives a MovieTexture with a clock that the benchmark advances by hand, so pictures are decoded
// as fast as the processor allows instead of at playback speed. The conversion pair works on a
// synthetic Picture and needs no movie file. kMovieSeconds has to match the length of the movie,
// since the reported fraction is computed from it.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kMovieSeconds = 1.0;

// Advanced only by DecodeMovie and never set back, so time keeps rising across iterations and
// repeated calls.
double s_Now = 0.0;
double Now()
{
    return s_Now;
}

void DecodeMovie(benchmark::State& state)
{
    StartTextureModel();
    std::ifstream file(MIVRA_BENCH_MOVIE, std::ios::binary);
    const std::vector<std::uint8_t> movie{std::istreambuf_iterator<char>(file), {}};
    SetMovieTimeSources(&Now, &Now);
    MovieTexture* texture = NewObject<MovieTexture>();
    texture->SetMovieData(movie.data(), int(movie.size()));
    texture->OnAfterLoad(1);
    int pictures = 0;
    for (auto _ : state)
    {
        texture->Stop();
        // The loop below ends only once IsPlaying turns false, so the movie must not be set to
        // repeat.
        texture->Play();
        // Twice the movie's frame rate: no picture is late.
        while (texture->IsPlaying())
        {
            s_Now += 1.0 / 60.0;
            if (texture->GetMoviePlayback().MovieUpdate())
            {
                texture->UploadTextureData();
                ++pictures;
            }
        }
    }
    // The rate is movie seconds per second of measured time, and kInvert turns it over. Ten passes
    // in 2 s give 10 / 2 = 5, reported as 0.2.
    state.counters["fraction_of_duration"] =
        benchmark::Counter(kMovieSeconds * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["pictures"] = double(pictures) / double(state.iterations());
    DestroyObjectLocked(texture);
    SetMovieTimeSources(nullptr, nullptr);
}
BENCHMARK(DecodeMovie)->Unit(benchmark::kMillisecond);

// A frame with quarter-size chroma planes, 320 x 240 against 640 x 480. The buffer points into the
// planes of this same object, so a copy would still refer to the original's memory.
struct Picture
{
    std::vector<std::uint8_t> planes[3];
    yuv_buffer buffer{};
    theora_info info{};
    // One row more than the picture, because ConvertPicture passes a pointer 2,560 bytes in,
    // leaving 480 full rows from there on.
    std::vector<std::uint8_t> destination =
        std::vector<std::uint8_t>(std::size_t(kWidth) * (kHeight + 1) * 4);

    Picture()
    {
        planes[0].resize(std::size_t(kWidth) * kHeight);
        planes[1].resize(std::size_t(kWidth / 2) * (kHeight / 2));
        planes[2].resize(planes[1].size());
        // The multipliers 7, 8 and 9 wrap at 256, so samples vary and the planes differ.
        for (int plane = 0; plane < 3; ++plane)
            for (std::size_t i = 0; i < planes[plane].size(); ++i)
                planes[plane][i] = std::uint8_t(i * (plane + 7));
        buffer.y_width = buffer.y_stride = kWidth;
        buffer.y_height = kHeight;
        buffer.uv_width = buffer.uv_stride = kWidth / 2;
        buffer.uv_height = kHeight / 2;
        buffer.y = planes[0].data();
        buffer.u = planes[1].data();
        buffer.v = planes[2].data();
        info.frame_width = kWidth;
        info.frame_height = kHeight;
    }
};

void CopyPicture(benchmark::State& state)
{
    Picture picture;
    std::vector<std::uint8_t> source(std::size_t(kWidth) * kHeight * 4, 7);
    for (auto _ : state)
    {
        std::memcpy(picture.destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(picture.destination.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyPicture)->Unit(benchmark::kMicrosecond);

void ConvertPicture(benchmark::State& state)
{
    Picture picture;
    for (auto _ : state)
    {
        MoviePlayback::YUVToRGB(picture.buffer, picture.info, picture.destination.data() + kWidth * 4,
                                kWidth);
        benchmark::DoNotOptimize(picture.destination.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ConvertPicture)->Unit(benchmark::kMicrosecond);
} // namespace
