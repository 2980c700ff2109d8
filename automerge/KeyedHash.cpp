/*
 * Hashes bytes with libsodium's crypto_shorthash under one key drawn at random on first use and
 * then shared by every call in the process. The two-integer form copies both integers into 16
 * bytes and hashes those.
 */
#include "automerge/KeyedHash.h"

#include <array>
#include <cstring>
#include <sodium.h>

namespace automerge {

namespace {

using Secret = std::array<unsigned char, crypto_shorthash_KEYBYTES>;

Secret const& secret()
{
    // A function-local static is initialised once, and thread-safely, so every hash in the process
    // uses this same key.
    static Secret const secret = [] {
        // randombytes_buf works before sodium_init() too; the call only readies the library early.
        [[maybe_unused]] int const ready = sodium_init();
        Secret drawn;
        randombytes_buf(drawn.data(), drawn.size());
        return drawn;
    }();
    return secret;
}

}

uint64_t keyed_hash(std::span<uint8_t const> bytes)
{
    std::array<unsigned char, crypto_shorthash_BYTES> hash;
    crypto_shorthash(hash.data(), bytes.data(), bytes.size(), secret().data());
    uint64_t value = 0;
    // The bytes are assembled least significant first, so the digest maps to the same integer on
    // any host.
    for (std::size_t i = 0; i < hash.size(); ++i)
        value |= static_cast<uint64_t>(hash[i]) << (8 * i);
    return value;
}

uint64_t keyed_hash(uint64_t first, uint64_t second)
{
    std::array<uint8_t, 16> bytes;
    // Each integer is copied in host byte order, with `first` in bytes 0 to 7 and `second` in
    // bytes 8 to 15.
    std::memcpy(bytes.data(), &first, 8);
    std::memcpy(bytes.data() + 8, &second, 8);
    return keyed_hash(bytes);
}

}
