#pragma once
// The pairs a scene's report finds in one step, each with a value, by open
// addressing: a slot is taken in this step when it carries the step's
// stamp, so that starting a step empties the table at no cost. Finding,
// adding and forgetting a pair cost the same however many there are.
// Key: a default key that equals no real one, ==, and Key::Hash.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <class Key> class KitPairTable
{
public:
    // Empties the table for a step that finds at most `count` pairs.
    void Start(std::size_t count)
    {
        // At most half the slots fill, so every search ends at a free one.
        const std::size_t needed = std::bit_ceil(2 * count + 2);
        if (m_Slots.size() < needed || ++m_Stamp == 0)
        {
            m_Slots.assign(std::max(needed, m_Slots.size()), Slot{});
            m_Stamp = 1;
            m_Shift = 64 - std::countr_zero(m_Slots.size());
        }
    }

    // The value stored with the key, else the value given is stored: true
    // when the key is new.
    std::pair<std::size_t, bool> Insert(const Key& key, std::size_t value)
    {
        Slot& slot = m_Slots[SlotOf(key)];
        if (slot.stamp == m_Stamp)
            return {slot.value, false};
        slot = Slot{key, value, m_Stamp};
        return {value, true};
    }

    bool Contains(const Key& key) const { return !m_Slots.empty() && m_Slots[SlotOf(key)].stamp == m_Stamp; }

    // The pair no longer counts as found; its slot stays taken, so that the
    // searches passing it still reach the pairs beyond.
    void Forget(const Key& key)
    {
        if (m_Slots.empty())
            return;
        Slot& slot = m_Slots[SlotOf(key)];
        if (slot.stamp == m_Stamp)
            slot.key = Key{};
    }

private:
    struct Slot
    {
        Key key{};
        std::size_t value = 0;
        std::uint32_t stamp = 0;
    };

    // The key's slot, or the free one where its search ended.
    std::size_t SlotOf(const Key& key) const
    {
        std::size_t slot = (typename Key::Hash()(key) * 0x9E3779B97F4A7C15ull) >> m_Shift;
        while (m_Slots[slot].stamp == m_Stamp && !(m_Slots[slot].key == key))
            slot = (slot + 1) & (m_Slots.size() - 1);
        return slot;
    }

    std::vector<Slot> m_Slots;
    std::uint32_t m_Stamp = 0;
    int m_Shift = 64;
};
