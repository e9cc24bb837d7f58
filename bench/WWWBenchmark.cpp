// A large body from a loopback server through WWWCurl, against a bare
// libcurl transfer into a buffer reserved up front.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include <curl/curl.h>

#include "Runtime/Export/WWWCurl.h"
#include "Tests/TestSupport/Web/LoopbackHttpServer.h"

namespace
{
// The sanitized smoke pass of a test build gets a small body.
#ifdef NDEBUG
constexpr size_t kBodySize = 200 << 20;
#else
constexpr size_t kBodySize = 8 << 20;
#endif

LoopbackHttpServer& Server()
{
    static auto body = std::make_shared<const std::string>(kBodySize, 'w');
    static LoopbackHttpServer server(
        [](const LoopbackHttpServer::Request&)
        {
            LoopbackHttpServer::Response response;
            response.sharedBody = body;
            return response;
        });
    return server;
}

struct Buffer
{
    std::vector<char> bytes = std::vector<char>(kBodySize);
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
    std::string url = Server().URL("/body");
    auto buffer = std::make_unique<Buffer>();
    for (auto _ : state)
    {
        if (freshBuffer)
            buffer = std::make_unique<Buffer>();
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

void BM_BareCurlIntoReservedBuffer(benchmark::State& state)
{
    BareCurl(state, false);
}
BENCHMARK(BM_BareCurlIntoReservedBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareCurlIntoFreshBuffer(benchmark::State& state)
{
    BareCurl(state, true);
}
BENCHMARK(BM_BareCurlIntoFreshBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WWWCurl(benchmark::State& state)
{
    std::string url = Server().URL("/body");
    size_t capacity = 0;
    for (auto _ : state)
    {
        auto* www = new WWWCurl(url.c_str(), nullptr, -1, {}, false, 0);
        www->Retain();
        benchmark::DoNotOptimize(www->GetSize());
        capacity = www->GetCapacity();
        www->Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
    // How far the doubling overshoots the body.
    state.counters["capacity/size"] = static_cast<double>(capacity) / kBodySize;
}
BENCHMARK(BM_WWWCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
