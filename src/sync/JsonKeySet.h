#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vexa::sync::json {

// Object keys seen so far in one object, to refuse a repeat: a short list looked through, and
// past a few keys an open-addressing index over it, so a huge object stays linear. The index
// hashes with a key secret to this process, so no text can make its keys share a probe run.
class KeySet {
public:
    void clear();
    // False when `key` was there already. The key's bytes must outlive the set.
    bool insert(std::string_view key);
    // How many slots of the index the lookups have visited since the last clear().
    std::size_t probes() const { return m_probes; }

private:
    void rebuild(std::size_t slots);
    void place(std::size_t index, uint64_t hash);

    std::vector<std::string_view> m_keys;
    std::vector<uint64_t> m_hashes; // of m_keys, once the index exists
    std::vector<uint32_t> m_slots; // key index + 1, 0 for free; empty while the list is short
    std::size_t m_probes { 0 };
};

}
