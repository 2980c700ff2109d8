#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

namespace automerge {

// The key slots of one map in the UTF-8 byte order of their keys.
//
// Slots sit in blocks of at most `block_capacity`, so a key inserted anywhere moves at most a
// block's worth of slots, and a map of 50,000 keys is a few hundred small arrays rather than
// 50,000 tree nodes. A document chunk lists each map's keys in ascending order, so loading only
// ever appends. The order knows slots, not keys: each call that compares takes `key_of`, which
// gives a slot's key.
class KeyOrder {
public:
    static constexpr size_t block_capacity = 256;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::optional<uint32_t> last() const
    {
        if (m_blocks.empty())
            return std::nullopt;
        return m_blocks.back().back();
    }

    // The slot holding `key`, if any.
    template<typename KeyOf>
    std::optional<uint32_t> find(std::string_view key, KeyOf const& key_of) const
    {
        auto block = block_for(key, key_of);
        if (block == m_blocks.size())
            return std::nullopt;
        auto const& slots = m_blocks[block];
        auto it = std::ranges::lower_bound(slots, key, {}, [&](uint32_t slot) { return key_of(slot); });
        if (it != slots.end() && key_of(*it) == key)
            return *it;
        return std::nullopt;
    }

    // Adds a slot whose key sorts after every key held.
    void append(uint32_t slot)
    {
        if (m_blocks.empty() || m_blocks.back().size() >= block_capacity) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(block_capacity);
        }
        m_blocks.back().push_back(slot);
        ++m_size;
    }

    // Adds a slot whose key is not held yet, in its place.
    template<typename KeyOf>
    void insert(uint32_t slot, KeyOf const& key_of)
    {
        auto key = key_of(slot);
        auto block = block_for(key, key_of);
        if (block == m_blocks.size()) {
            append(slot);
            return;
        }
        auto& slots = m_blocks[block];
        auto it = std::ranges::lower_bound(slots, key, {}, [&](uint32_t other) { return key_of(other); });
        slots.insert(it, slot);
        ++m_size;
        if (slots.size() > block_capacity) {
            // Split in two halves, each with room to grow.
            std::vector<uint32_t> upper(slots.begin() + static_cast<long>(slots.size() / 2), slots.end());
            slots.resize(slots.size() / 2);
            m_blocks.insert(m_blocks.begin() + static_cast<long>(block) + 1, std::move(upper));
        }
    }

    // Removes a slot that is held.
    template<typename KeyOf>
    void erase(uint32_t slot, KeyOf const& key_of)
    {
        auto block = block_for(key_of(slot), key_of);
        if (block == m_blocks.size())
            return;
        auto& slots = m_blocks[block];
        auto it = std::ranges::find(slots, slot);
        if (it == slots.end())
            return;
        slots.erase(it);
        --m_size;
        if (slots.empty())
            m_blocks.erase(m_blocks.begin() + static_cast<long>(block));
    }

    // Slots in key order.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = uint32_t;
        using difference_type = std::ptrdiff_t;
        using pointer = uint32_t const*;
        using reference = uint32_t;

        Iterator() = default;
        uint32_t operator*() const { return (*m_blocks)[m_block][m_index]; }
        Iterator& operator++()
        {
            if (++m_index == (*m_blocks)[m_block].size()) {
                ++m_block;
                m_index = 0;
            }
            return *this;
        }
        Iterator operator++(int)
        {
            auto before = *this;
            ++*this;
            return before;
        }
        bool operator==(Iterator const& other) const { return m_block == other.m_block && m_index == other.m_index; }

    private:
        friend class KeyOrder;
        Iterator(std::vector<std::vector<uint32_t>> const* blocks, size_t block)
            : m_blocks(blocks)
            , m_block(block)
        {
        }
        std::vector<std::vector<uint32_t>> const* m_blocks { nullptr };
        size_t m_block { 0 };
        size_t m_index { 0 };
    };

    Iterator begin() const { return Iterator(&m_blocks, 0); }
    Iterator end() const { return Iterator(&m_blocks, m_blocks.size()); }

private:
    // The first block whose last key is not below `key`; the block count when there is none.
    template<typename KeyOf>
    size_t block_for(std::string_view key, KeyOf const& key_of) const
    {
        auto it = std::ranges::lower_bound(m_blocks, key, {}, [&](std::vector<uint32_t> const& block) { return key_of(block.back()); });
        return static_cast<size_t>(it - m_blocks.begin());
    }

    std::vector<std::vector<uint32_t>> m_blocks; // never an empty block
    size_t m_size { 0 };
};

}
