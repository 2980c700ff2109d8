#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace automerge::storage {

// SHA-256 over bytes given a run at a time. Uses the CPU's SHA extensions where present and
// libsodium elsewhere.
class Sha256 {
public:
    Sha256();
    void update(std::span<const uint8_t> bytes);
    void finish(uint8_t out[32]);

private:
    bool m_accelerated;
    uint32_t m_state[8];
    uint8_t m_block[64];
    size_t m_filled { 0 };
    uint64_t m_total { 0 };
    alignas(16) unsigned char m_portable[128]; // libsodium's state, where the extensions are missing
};

// SHA-256 of two byte runs one after the other (a chunk's type-and-length prefix, then its
// body). Uses the CPU's SHA extensions where present and libsodium elsewhere.
void sha256_two_parts(std::span<const uint8_t> first, std::span<const uint8_t> second, uint8_t out[32]);

// Always libsodium; for tests that compare the two.
void sha256_portable(std::span<const uint8_t> first, std::span<const uint8_t> second, uint8_t out[32]);

}
