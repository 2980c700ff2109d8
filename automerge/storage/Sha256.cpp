/*
 * Computes SHA-256 with the x86 SHA extensions when CPUID reports them, and with libsodium
 * otherwise; the choice is made once per process and fixed in each Sha256 object by its
 * constructor. On the accelerated path, update() compresses full 64-byte blocks straight from the
 * caller's buffer and keeps a partial block in m_block, and finish() pads it and writes the
 * digest. On the other path, both calls forward to a libsodium state built inside m_portable.
 * Calls go: construct, update any number of times, then finish once.
 */
#include "automerge/storage/Sha256.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sodium.h>

#if defined(__x86_64__)
#    include <cpuid.h>
#    include <immintrin.h>
#endif

namespace automerge::storage {

// Both runs go into one state, so the digest is that of first followed by second.
void sha256_portable(std::span<const uint8_t> first, std::span<const uint8_t> second, uint8_t out[32])
{
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, first.data(), first.size());
    crypto_hash_sha256_update(&state, second.data(), second.size());
    crypto_hash_sha256_final(&state, out);
}

#if defined(__x86_64__)

namespace {

// Aligned to 16 because the rounds below read four constants at a time with an aligned load.
alignas(16) constexpr uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The SHA extensions' round structure: four rounds per 128-bit group of the schedule, the
// schedule kept in a ring of four groups.
__attribute__((target("sha,sse4.1,ssse3"))) void compress_blocks(uint32_t state[8], uint8_t const* data, size_t blocks)
{
    // SHA-256 reads its message words big-endian, and this shuffle reverses the bytes within each
    // 32-bit lane of a load.
    __m128i const byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<__m128i const*>(&state[0]));
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(&state[4]));
    // The instructions keep the eight state words as ABEF and CDGH rather than in order, so they
    // are rearranged here and rearranged back after the last block.
    tmp = _mm_shuffle_epi32(tmp, 0xb1);          // CDAB
    state1 = _mm_shuffle_epi32(state1, 0x1b);    // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8); // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xf0);      // CDGH

    while (blocks--) {
        __m128i const abef = state0;
        __m128i const cdgh = state1;
        __m128i w[4];
        // Unrolled, the ring indices and the conditions below become constants.
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            // Only the first four groups come from the block. Groups 4 to 15 are built from
            // earlier groups by msg1 and msg2.
            if (g < 4)
                w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const*>(data + 16 * g)), byte_swap);
            __m128i message = _mm_add_epi32(w[g & 3], _mm_load_si128(reinterpret_cast<__m128i const*>(&round_constants[4 * g])));
            // Each sha256rnds2 runs two rounds using the low two words of `message`. The shuffle
            // below brings the high two down for the next two rounds, so one g covers four rounds
            // and the 16 passes cover all 64.
            state1 = _mm_sha256rnds2_epu32(state1, state0, message);
            // Finishes group g+1 from its msg1 result, the four-word window across groups g-1 and
            // g, and group g itself. This runs only while a later group is still needed, up to
            // group 15 at g = 14.
            if (g >= 3 && g <= 14) {
                __m128i carry = _mm_alignr_epi8(w[g & 3], w[(g - 1) & 3], 4);
                w[(g + 1) & 3] = _mm_sha256msg2_epu32(_mm_add_epi32(w[(g + 1) & 3], carry), w[g & 3]);
            }
            message = _mm_shuffle_epi32(message, 0x0e);
            state0 = _mm_sha256rnds2_epu32(state0, state1, message);
            // Starts group g+3 in the slot of group g-1, which is no longer read. At g = 12 that
            // group is 15, the last one.
            if (g >= 1 && g <= 12)
                w[(g - 1) & 3] = _mm_sha256msg1_epu32(w[(g - 1) & 3], w[g & 3]);
        }
        // Adds the block's starting state back in after the 64 rounds.
        state0 = _mm_add_epi32(state0, abef);
        state1 = _mm_add_epi32(state1, cdgh);
        data += 64;
    }

    tmp = _mm_shuffle_epi32(state0, 0x1b);       // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xb1);    // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xf0); // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);    // HGFE
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}

bool has_sha_extensions()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 7 EBX bit 29 reports SHA, and leaf 1 ECX bits 19 and 9 report SSE4.1 and SSSE3.
    // compress_blocks is built for all three, so all three are required.
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    bool sha = ebx & (1u << 29);
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    bool sse41 = ecx & (1u << 19);
    bool ssse3 = ecx & (1u << 9);
    return sha && sse41 && ssse3;
}

}

#endif

namespace {

constexpr uint32_t initial_state[8] = { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };

bool accelerated()
{
#if defined(__x86_64__)
    // A function-local static, so CPUID runs once and its initialization is thread-safe.
    static bool const present = has_sha_extensions();
    return present;
#else
    return false;
#endif
}

crypto_hash_sha256_state* portable_state(unsigned char* storage)
{
    // Fails the build if libsodium's state outgrows the 128 bytes, aligned to 16, reserved in
    // m_portable.
    static_assert(sizeof(crypto_hash_sha256_state) <= 128 && alignof(crypto_hash_sha256_state) <= 16);
    return reinterpret_cast<crypto_hash_sha256_state*>(storage);
}

}

Sha256::Sha256()
    : m_accelerated(accelerated())
{
    std::memcpy(m_state, initial_state, sizeof m_state);
    if (!m_accelerated)
        crypto_hash_sha256_init(new (m_portable) crypto_hash_sha256_state);
}

void Sha256::update(std::span<const uint8_t> bytes)
{
    // An empty run may have no bytes behind it at all (and memcpy takes no null pointer).
    if (bytes.empty())
        return;
    if (!m_accelerated) {
        crypto_hash_sha256_update(portable_state(m_portable), bytes.data(), bytes.size());
        return;
    }
#if defined(__x86_64__)
    uint8_t const* data = bytes.data();
    size_t size = bytes.size();
    // Counts every byte for the length field that finish() appends.
    m_total += size;
    // Tops up a partial block first. For example, with 50 bytes held and 100 given, 14 complete
    // the block, one full block is compressed straight from `data`, and 22 are kept.
    if (m_filled > 0) {
        size_t take = std::min(size, 64 - m_filled);
        std::memcpy(m_block + m_filled, data, take);
        m_filled += take;
        data += take;
        size -= take;
        if (m_filled < 64)
            return;
        compress_blocks(m_state, m_block, 1);
        m_filled = 0;
    }
    if (size >= 64) {
        compress_blocks(m_state, data, size / 64);
        data += size / 64 * 64;
        size %= 64;
    }
    if (size > 0) {
        std::memcpy(m_block, data, size);
        m_filled = size;
    }
#endif
}

void Sha256::finish(uint8_t out[32])
{
    if (!m_accelerated) {
        crypto_hash_sha256_final(portable_state(m_portable), out);
        return;
    }
#if defined(__x86_64__)
    // There is always room for the 0x80, because update() never leaves m_filled at 64.
    m_block[m_filled++] = 0x80;
    // Past 56 the 8-byte length no longer fits. With 60 bytes held, the count becomes 61, so this
    // block is zero-filled and compressed, and the length goes into a fresh block. With 55 bytes
    // held, the count becomes exactly 56 and the length fits.
    if (m_filled > 56) {
        std::memset(m_block + m_filled, 0, 64 - m_filled);
        compress_blocks(m_state, m_block, 1);
        m_filled = 0;
    }
    std::memset(m_block + m_filled, 0, 56 - m_filled);
    // The message length in bits, written big-endian into the last eight bytes.
    uint64_t bits = m_total * 8;
    for (int i = 0; i < 8; ++i)
        m_block[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    compress_blocks(m_state, m_block, 1);
    // The digest is the eight state words, each written big-endian.
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = static_cast<uint8_t>(m_state[i] >> 24);
        out[4 * i + 1] = static_cast<uint8_t>(m_state[i] >> 16);
        out[4 * i + 2] = static_cast<uint8_t>(m_state[i] >> 8);
        out[4 * i + 3] = static_cast<uint8_t>(m_state[i]);
    }
#endif
}

void sha256_two_parts(std::span<const uint8_t> first, std::span<const uint8_t> second, uint8_t out[32])
{
    // Gives the same digest as sha256_portable, but through Sha256, so the extensions are used
    // where present.
    Sha256 hash;
    hash.update(first);
    hash.update(second);
    hash.finish(out);
}

}
