#pragma once
// Sizes an array that a reader fills to the stored count with no spare
// capacity, so that loaded data holds no slack storage. Elements past the old
// size are value-initialised (zero, or empty for records that own arrays)
// until the reader overwrites them. With kEveryElementOverwritten the reader
// writes them all, and an allocator that default-initialises leaves them unset.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

template <bool kEveryElementOverwritten = false, class T, class A>
void ExactResize(std::vector<T, A>& array, size_t count)
{
    const auto grow = [count](std::vector<T, A>& grown)
    {
        if constexpr (kEveryElementOverwritten || std::is_same_v<A, std::allocator<T>>)
            grown.resize(count);
        else
            grown.resize(count, T());
    };
    if (count == array.size())
        return;
    if (count > array.size() && array.capacity() == count)
    {
        grow(array);
        return;
    }
    std::vector<T, A> resized(array.get_allocator());
    resized.reserve(count);
    const auto kept = array.begin() + static_cast<std::ptrdiff_t>(std::min(count, array.size()));
    resized.insert(resized.end(), std::make_move_iterator(array.begin()), std::make_move_iterator(kept));
    grow(resized);
    array.swap(resized);
}

// Other sequences (strings) are sized as they size themselves.
template <bool kEveryElementOverwritten = false, class C> void ExactResize(C& sequence, size_t count)
{
    sequence.resize(count);
}
