/*
 * Turns a pairing invite into a SyncDeviceInfo and checks its bounds. The invite may be the
 * device-info JSON itself, a base64 blob of it, or a link ending in such a blob.
 * decode_pairing_invite trims and size-checks the text, then tries plain JSON, then blobs through
 * decode_blob, then validate_device_info. Decoded bytes are held in SecretBytes, and the plain
 * buffer is wiped. The pairing code of an invite that fails validation is wiped before the error
 * is returned.
 */
#include "src/sync/PairingInvite.h"

#include "src/sync/Base64.h"
#include "src/sync/JsonRecord.h"
#include "src/sync/SecretBytes.h"

namespace vexa::sync {

namespace {

std::unexpected<DeviceSyncError> pairing_error(std::string text)
{
    return sync_error(DeviceSyncError::pairing(std::move(text)));
}

SyncErrorOr<SyncDeviceInfo> decode_blob(std::string_view blob)
{
    auto decoded = TRY(decode_base64_any(blob));
    SecretBytes bytes(decoded);
    // Once SecretBytes holds the bytes, the plain buffer is wiped so no secret stays behind in it.
    wipe_bytes(decoded);
    if (bytes.size() > max_invite_length)
        return pairing_error("decoded pairing invite is too large");
    auto parsed = parse_device_info(std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
    if (!parsed)
        return pairing_error("unrecognized pairing blob: " + parsed.error().message);
    return std::move(*parsed);
}

}

kaso::ErrorOr<SyncDeviceInfo> parse_device_info(std::string_view text)
{
    return json::read_document<SyncDeviceInfo>(text, [](json::Reader& reader) -> kaso::ErrorOr<SyncDeviceInfo> {
        static constexpr json::Field fields[] = { { "publicKey", json::Presence::Required }, { "addresses", json::Presence::Required },
            { "port", json::Presence::Required }, { "pairingCode" } };
        SyncDeviceInfo info;
        TRY(json::read_record(reader, fields, [&](std::size_t field) -> kaso::ErrorOr<void> {
            // Each field index is the entry's position in fields: 0 publicKey, 1 addresses, 2
            // port, 3 pairingCode.
            if (field == 0)
                info.public_key = TRY(json::read_string(reader, "publicKey"));
            else if (field == 1)
                info.addresses = TRY(json::read_string_array(reader, "addresses"));
            else if (field == 2)
                info.port = static_cast<int32_t>(TRY(json::read_integer(reader, "port", INT32_MIN, INT32_MAX)));
            else
                info.pairing_code = TRY(json::read_string(reader, "pairingCode"));
            return {};
        }));
        return info;
    });
}

SyncErrorOr<void> validate_device_info(SyncDeviceInfo const& info, std::size_t max_addresses)
{
    // A key that fails to decode returns the decoder's error; only a successfully decoded key of
    // exactly 32 bytes passes.
    auto key = TRY(decode_base64_any(info.public_key));
    bool valid = key.size() == 32;
    // The checks chain through valid, so any failure ends in the one bounds error below.
    valid = valid && !info.addresses.empty() && info.addresses.size() <= max_addresses;
    for (auto const& address : info.addresses)
        valid = valid && !address.empty() && address.size() <= max_address_length;
    valid = valid && info.port >= 1 && info.port <= 65535;
    valid = valid && (!info.pairing_code || info.pairing_code->size() <= max_pairing_code_length);
    if (!valid)
        return pairing_error("pairing metadata is malformed or exceeds its bounds");
    return {};
}

SyncErrorOr<SyncDeviceInfo> decode_pairing_invite(std::string_view invite)
{
    auto const text = trim_white_space(invite);
    if (text.empty() || text.size() > max_invite_length)
        return pairing_error("pairing invite is empty or too large");

    auto info = [&]() -> SyncErrorOr<SyncDeviceInfo> {
        if (auto parsed = parse_device_info(text))
            return std::move(*parsed);
        // The standard alphabet holds "/", so the whole text is tried as a blob before the part
        // after the last "/" or ":" of a link.
        auto const cut = text.find_last_of("/:");
        if (cut == std::string_view::npos)
            return decode_blob(text);
        // The whole text goes first; only if it fails is the part after the last "/" or ":" tried,
        // and then that part's error is the one reported.
        if (auto whole = decode_blob(text))
            return whole;
        return decode_blob(text.substr(cut + 1));
    }();
    if (!info)
        return info;

    auto valid = validate_device_info(*info, max_invite_addresses);
    if (!valid) {
        // A rejected invite's pairing code is cleared before the error is returned.
        if (info->pairing_code)
            wipe_string(*info->pairing_code);
        return std::unexpected(valid.error());
    }
    return info;
}

}
