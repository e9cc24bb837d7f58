#pragma once
// Large vectors whose owners went away, kept for the next owner that sizes one
// to overwrite it whole. Reusing one spares the page faults of memory fresh
// from the system and the fill of elements the caller writes anyway. What is
// kept is bounded; the oldest goes first. Safe across threads.

#include <cstddef>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

template <class T> class KeptVectors
{
    static_assert(std::is_trivially_copyable_v<T>, "kept elements are reused without being built again");

public:
    // Smaller vectors are cheap to make again and are not kept.
    static constexpr std::size_t kMinBytes = 64 * 1024;

    explicit KeptVectors(std::size_t maxBytes = 16 * 1024 * 1024) : m_MaxBytes(maxBytes) {}

    // The one set of each element type; never destroyed, so owners that go
    // away during the exit-time tear-down can still hand theirs in.
    static KeptVectors& Shared()
    {
        static KeptVectors* const shared = new KeptVectors;
        return *shared;
    }

    // Takes the vector's storage, elements and all, if it is large enough
    // and fits the bound; the vector is left empty either way.
    void Keep(std::vector<T>& vector)
    {
        std::vector<T> taken = std::move(vector);
        vector.clear();
        const std::size_t bytes = taken.capacity() * sizeof(T);
        if (bytes < kMinBytes || bytes > m_MaxBytes)
            return;
        std::lock_guard<std::mutex> lock(m_Mutex);
        while (m_Bytes + bytes > m_MaxBytes)
        {
            m_Bytes -= m_Kept.front().capacity() * sizeof(T);
            m_Kept.erase(m_Kept.begin());
        }
        m_Bytes += bytes;
        m_Kept.push_back(std::move(taken));
    }

    // Gives a vector holding fewer than count elements the kept storage that
    // best fits count (holding at most twice as much): the vector then has
    // count elements of unspecified value. False, and the vector untouched,
    // when none fits.
    bool Reuse(std::vector<T>& vector, std::size_t count)
    {
        if (vector.capacity() >= count || count * sizeof(T) < kMinBytes)
            return false;
        std::vector<T> found;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            auto best = m_Kept.end();
            for (auto it = m_Kept.begin(); it != m_Kept.end(); ++it)
                if (it->capacity() >= count && it->capacity() / 2 <= count &&
                    (best == m_Kept.end() || it->capacity() < best->capacity()))
                    best = it;
            if (best == m_Kept.end())
                return false;
            m_Bytes -= best->capacity() * sizeof(T);
            found = std::move(*best);
            m_Kept.erase(best);
        }
        std::swap(vector, found);
        vector.resize(count);
        return true;
    }

private:
    const std::size_t m_MaxBytes;
    std::mutex m_Mutex;
    // Oldest first.
    std::vector<std::vector<T>> m_Kept;
    std::size_t m_Bytes = 0;
};
