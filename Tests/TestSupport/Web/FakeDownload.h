#pragma once

#include "PlatformDependent/CommonWebPlugin/WWW.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A download whose bytes a test hands over piece by piece.
class FakeDownload final : public WWW
{
public:
    explicit FakeDownload(std::string url) : WWW(false, 0), m_Url(std::move(url)) {}

    void Retain() override { ++references; }
    void Release() override { --references; }
    const uint8_t* GetData() override { return bytes.data(); }
    const uint8_t* GetPartialData() override { return bytes.data(); }
    size_t GetSize() override { return bytes.size(); }
    size_t GetPartialSize() override { return arrived; }
    double GetETA() override { return eta; }
    void LockPartialData() override { ++locks; }
    void UnlockPartialData() override { --locks; }
    void Cancel() override {}
    bool IsDone() override { return done; }
    float GetProgress() override { return progress; }
    float GetUploadProgress() override { return 1.0f; }
    const char* GetError() override { return nullptr; }
    const char* GetUrl() override { return m_Url.c_str(); }
    bool HasDownloadedOrMayBlock() override { return done; }
    void BlockUntilDone() override {}
    int GetType() override { return kWWWTypeDirect; }

    // The first `count` bytes have arrived; the download is done with the last.
    void Arrive(size_t count)
    {
        arrived = count;
        progress = float(count) / float(bytes.size());
        done = count == bytes.size();
    }

    std::vector<std::uint8_t> bytes;
    size_t arrived = 0;
    double eta = 0.0;
    float progress = 0.0f;
    bool done = false;
    int references = 0;
    // Readers of a stream may take it on threads of their own.
    std::atomic<int> locks = 0;

private:
    std::string m_Url;
};
