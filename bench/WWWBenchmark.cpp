// A body from a loopback server through WWWCurl, against a bare libcurl
// transfer into a buffer reserved up front: a small body shows the cost per
// request, a large one the cost per byte.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include <curl/curl.h>

#include "Runtime/Export/WWWCurl.h"
#include "Tests/TestSupport/Web/LoopbackHttpServer.h"

namespace
{
constexpr size_t kSmallBody = 1 << 20;
// The sanitized smoke pass of a test build gets a smaller large body.
#ifdef NDEBUG
constexpr size_t kLargeBody = 200 << 20;
#else
constexpr size_t kLargeBody = 8 << 20;
#endif

LoopbackHttpServer& Server()
{
    static auto small = std::make_shared<const std::string>(kSmallBody, 'w');
    static auto large = std::make_shared<const std::string>(kLargeBody, 'w');
    static LoopbackHttpServer server(
        [](const LoopbackHttpServer::Request& request)
        {
            LoopbackHttpServer::Response response;
            response.sharedBody = request.head.rfind("GET /small ", 0) == 0 ? small : large;
            return response;
        });
    return server;
}

std::string BodyURL(size_t size)
{
    return Server().URL(size == kSmallBody ? "/small" : "/large");
}

struct Buffer
{
    explicit Buffer(size_t size) : bytes(size) {}
    std::vector<char> bytes;
    size_t size = 0;
};

size_t Append(char* data, size_t size, size_t count, void* target)
{
    auto* buffer = static_cast<Buffer*>(target);
    size_t n = std::min(size * count, buffer->bytes.size() - buffer->size);
    std::memcpy(buffer->bytes.data() + buffer->size, data, n);
    buffer->size += n;
    return n;
}

// A fresh buffer per transfer pays the page faults a new body pays too.
void BareCurl(benchmark::State& state, bool freshBuffer)
{
    const size_t bodySize = static_cast<size_t>(state.range(0));
    std::string url = BodyURL(bodySize);
    auto buffer = std::make_unique<Buffer>(bodySize);
    for (auto _ : state)
    {
        if (freshBuffer)
            buffer = std::make_unique<Buffer>(bodySize);
        buffer->size = 0;
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, buffer.get());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        benchmark::DoNotOptimize(buffer->size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bodySize));
}

void BM_BareCurlIntoReservedBuffer(benchmark::State& state)
{
    BareCurl(state, false);
}
BENCHMARK(BM_BareCurlIntoReservedBuffer)
    ->Arg(kSmallBody)
    ->Arg(kLargeBody)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BareCurlIntoFreshBuffer(benchmark::State& state)
{
    BareCurl(state, true);
}
BENCHMARK(BM_BareCurlIntoFreshBuffer)
    ->Arg(kSmallBody)
    ->Arg(kLargeBody)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_WWWCurl(benchmark::State& state)
{
    const size_t bodySize = static_cast<size_t>(state.range(0));
    std::string url = BodyURL(bodySize);
    size_t capacity = 0;
    for (auto _ : state)
    {
        auto* www = new WWWCurl(url.c_str(), nullptr, -1, {}, false, 0);
        www->Retain();
        benchmark::DoNotOptimize(www->GetSize());
        capacity = www->GetCapacity();
        www->Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bodySize));
    // How far the doubling overshoots the body.
    state.counters["capacity/size"] = static_cast<double>(capacity) / bodySize;
}
BENCHMARK(BM_WWWCurl)->Arg(kSmallBody)->Arg(kLargeBody)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
