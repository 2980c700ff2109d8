#include "src/sync/JsonKeySet.h"

#include "automerge/KeyedHash.h"

namespace vexa::sync::json {

namespace {

constexpr std::size_t linear_keys = 8;

}

void KeySet::clear()
{
    m_keys.clear();
    m_hashes.clear();
    m_slots.clear();
    m_probes = 0;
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
    // The keys come from whoever wrote the text, who may have chosen them to share a hash and
    // line up in one probe run: the process's secret-keyed hash places them.
    auto const hash = automerge::keyed_hash(key);
    std::size_t const mask = m_slots.size() - 1;
    for (std::size_t slot = hash & mask; m_slots[slot] != 0; slot = (slot + 1) & mask) {
        ++m_probes;
        if (m_keys[m_slots[slot] - 1] == key)
            return false;
    }
    m_keys.push_back(key);
    m_hashes.push_back(hash);
    if (2 * m_keys.size() > m_slots.size())
        rebuild(2 * m_slots.size());
    else
        place(m_keys.size() - 1, hash);
    return true;
}

void KeySet::rebuild(std::size_t slots)
{
    m_slots.assign(slots, 0);
    for (std::size_t i = m_hashes.size(); i < m_keys.size(); ++i)
        m_hashes.push_back(automerge::keyed_hash(m_keys[i])); // the keys of the short list
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        place(i, m_hashes[i]);
}

void KeySet::place(std::size_t index, uint64_t hash)
{
    std::size_t const mask = m_slots.size() - 1;
    std::size_t slot = hash & mask;
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = static_cast<uint32_t>(index + 1);
}

}
