#include "src/sync/JsonKeySet.h"

#include <functional>

namespace vexa::sync::json {

namespace {

constexpr std::size_t linear_keys = 8;

}

void KeySet::clear()
{
    m_keys.clear();
    m_slots.clear();
}

bool KeySet::insert(std::string_view key)
{
    if (m_slots.empty()) {
        for (auto const& known : m_keys) {
            if (known == key)
                return false;
        }
        m_keys.push_back(key);
        if (m_keys.size() > linear_keys)
            rebuild(4 * linear_keys);
        return true;
    }
    auto const hash = std::hash<std::string_view> {}(key);
    std::size_t const mask = m_slots.size() - 1;
    for (std::size_t slot = hash & mask; m_slots[slot] != 0; slot = (slot + 1) & mask) {
        if (m_keys[m_slots[slot] - 1] == key)
            return false;
    }
    m_keys.push_back(key);
    if (2 * m_keys.size() > m_slots.size())
        rebuild(2 * m_slots.size());
    else
        place(m_keys.size() - 1, hash);
    return true;
}

void KeySet::rebuild(std::size_t slots)
{
    m_slots.assign(slots, 0);
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        place(i, std::hash<std::string_view> {}(m_keys[i]));
}

void KeySet::place(std::size_t index, std::size_t hash)
{
    std::size_t const mask = m_slots.size() - 1;
    std::size_t slot = hash & mask;
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = static_cast<uint32_t>(index + 1);
}

}
