/*
 * Builds the "Device sync" panel of the settings page from a DeviceSectionInput, as a list of Flex
 * rows handed to settings_section. device_section decides how far the panel goes. The header and
 * notices are always shown, and the panel stops there when there is no status, no invite buffer,
 * or the state is Unavailable. Otherwise it adds the local key, the pairing field, pending peers
 * to approve and active peers to revoke. Buttons post UiAction values onto the shared operation
 * queue, and device_sync_text gives each active peer's status line. Identifiers are shortened by
 * code point, so a cut never splits a UTF-8 sequence.
 */
#include "src/screens/DeviceSection.h"

#include <limits>

#include <fmt/format.h>

#include "kaso/ui/TextInput.h"
#include "kaso/ui/format/Format.h"
#include "src/model/Text.h"
#include "src/screens/Builders.h"
#include "src/screens/Buttons.h"
#include "src/screens/SettingsPage.h"

namespace vexa {

using namespace kaso::ui;

namespace {

constexpr Icon device_icon = Icon::Device;
constexpr Icon key_icon = Icon::Key;
constexpr Icon approved_icon = Icon::DeviceApproved;
// These lengths count code points, not bytes, and are passed to code_point_prefix for the key, the
// peer ids and the error texts.
constexpr std::size_t shown_key_length = 18;
constexpr std::size_t shown_id_length = 10;
constexpr std::size_t shown_error_length = 200;

// This header message is used when the input carries no status at all; the pill then shows the
// Unavailable label.
constexpr char const* no_status_message = "Encrypted Grayjay sync is available when the desktop secret broker is unlocked.";

// The first `count` code points of a text, as valid UTF-8.
std::string code_point_prefix(std::string_view text, std::size_t count, bool* cut = nullptr)
{
    // The text is cleaned first, so the byte scan below only meets well-formed sequences and the
    // result is valid even when nothing is cut.
    auto valid = text::make_valid_utf8(text);
    std::size_t seen = 0;
    for (std::size_t at = 0; at < valid.size(); ++at) {
        // A byte of the form 10xxxxxx continues the previous code point, so only lead bytes are
        // counted, and a cut always lands on a lead byte.
        if ((uint8_t(valid[at]) & 0xc0) == 0x80)
            continue;
        // Cutting at the lead byte of code point number count+1 keeps exactly count code points.
        // For "héllo" and count 2, 'h' and the two-byte 'é' are counted; at the 'l' (byte 3) seen
        // is 2, giving "hé" with cut set. A count of 0 on non-empty text yields "" with cut set.
        if (seen == count) {
            if (cut)
                *cut = true;
            return valid.substr(0, at);
        }
        ++seen;
    }
    // This is reached when the text has at most count code points, including empty text, so the
    // whole cleaned text is returned uncut.
    if (cut)
        *cut = false;
    return valid;
}

// A sync age in seconds, saturated to the signed range; negative for a sync after `now`.
int64_t sync_age(uint64_t now, uint64_t synced_at)
{
    // Clamping each difference to the largest int64_t keeps the cast and the negation from
    // overflowing. With now 100 and synced_at 40 the result is 60, the reverse gives -60, and a
    // gap above the signed maximum gives plus or minus that maximum.
    constexpr auto most = uint64_t(std::numeric_limits<int64_t>::max());
    if (now >= synced_at)
        return int64_t(std::min(now - synced_at, most));
    return -int64_t(std::min(synced_at - now, most));
}

Flex notice_row(Theme const& theme, std::string text)
{
    return Flex::row()
        .width(Length::fill())
        .padding(16)
        .style(BoxStyle::filled(theme.control_fill, theme.control_radius))
        .with_child(colored_label(std::move(text), 12.5f, theme.text_muted));
}

// The header has an accent icon tile, the title with the message below it, and a bordered pill on
// the right holding the state label.
Flex header_row(Theme const& theme, std::string_view label, std::string message)
{
    auto pill_style = BoxStyle::filled(theme.control_fill, theme.control_radius);
    pill_style.border = Border { 1, theme.divider };
    return Flex::row()
        .width(Length::fill())
        .gap(14)
        .align(Align::Center)
        .with_child(Flex::row()
                        .width(Length::px(42))
                        .height(Length::px(42))
                        .align(Align::Center)
                        .justify(Justify::Center)
                        .style(BoxStyle::filled(theme.soft_fill, 12))
                        .with_child(icon(device_icon, 20, theme.icon_accent)))
        .with_child(Flex::column()
                        .grow(1)
                        .gap(3)
                        .with_child(text_label(theme, "Grayjay devices", 15))
                        .with_child(colored_label(std::move(message), 12, theme.text_muted)))
        .with_child(Flex::row()
                        .padding_each(10, 6, 10, 6)
                        .style(pill_style)
                        .with_child(colored_label(std::string(label), 12, theme.text_muted)));
}

// Only the first 18 code points of the local key are shown, followed by an ellipsis, on a single
// muted line.
Flex key_row(Theme const& theme, std::string_view key)
{
    return Flex::row()
        .width(Length::fill())
        .gap(10)
        .align(Align::Center)
        .with_child(icon(key_icon, 16, theme.key_icon))
        .with_child(colored_label(fmt::format("This device · {}… · key held by desktop secret broker", code_point_prefix(key, shown_key_length)),
            12, theme.text_muted));
}

// The field edits the invite cell passed in through with_external_buffer. The Pair device button
// posts pair_device() without carrying any text of its own.
Flex pairing_block(Theme const& theme, OperationQueueHandle const& queue, TextCellHandle const& invite)
{
    auto field = widget::TextInput::local()
                     .with_id("grayjay_pairing_invite")
                     .with_external_buffer(invite)
                     .with_placeholder("grayjay:// pairing invite")
                     .with_text("Grayjay pairing invite")
                     .with_fill_width(true);
    return Flex::column()
        .width(Length::fill())
        .gap(8)
        .with_child(text_label(theme, "Pair a device", 14))
        .with_child(colored_label("In Grayjay, open Sync → Add device, then paste its invite here.", 12, theme.text_muted))
        .with_child(std::move(field))
        .with_child(chip_button(theme, queue, "grayjay_pair", "Pair device", UiAction::pair_device(), ChipState::Inactive));
}

// This row is for a peer awaiting approval. The fingerprint is the first 10 code points of its id,
// and that prefix also forms the button id, while approve_device gets the full id.
Flex pending_row(Theme const& theme, OperationQueueHandle const& queue, sync::PeerRecord const& peer)
{
    auto short_id = code_point_prefix(peer.id, shown_id_length);
    auto style = BoxStyle::filled(theme.soft_fill, 12);
    style.border = Border { 1, theme.strong_border };
    return Flex::row()
        .width(Length::fill())
        .padding(12)
        .gap(12)
        .align(Align::Center)
        .style(style)
        .with_child(icon(key_icon, 19, theme.icon_accent))
        .with_child(Flex::column()
                        .grow(1)
                        .gap(2)
                        .with_child(text_label(theme, "Confirm this device", 13.5f))
                        .with_child(colored_label(fmt::format("Fingerprint {} · verify it on Grayjay", short_id), 11.5f, theme.text_muted)))
        .with_child(chip_button(theme, queue, "grayjay_approve_" + short_id, "Approve", UiAction::approve_device(peer.id), ChipState::Inactive));
}

// This row is for an active peer and shows its name, the short id and the device_sync_text line.
// Revoke is drawn in the Active chip state and sends the full id.
Flex approved_row(Theme const& theme, OperationQueueHandle const& queue, sync::PeerRecord const& peer, uint64_t now_seconds)
{
    auto short_id = code_point_prefix(peer.id, shown_id_length);
    return Flex::row()
        .width(Length::fill())
        .padding(12)
        .gap(12)
        .align(Align::Center)
        .style(BoxStyle::filled(theme.control_fill, theme.control_radius))
        .with_child(icon(approved_icon, 19, theme.text_muted))
        .with_child(Flex::column()
                        .grow(1)
                        .gap(2)
                        .with_child(text_label(theme, peer.name, 13.5f))
                        .with_child(colored_label(fmt::format("{} · {}", short_id, device_sync_text(peer, now_seconds)), 11.5f, theme.text_muted)))
        .with_child(chip_button(theme, queue, "grayjay_revoke_" + short_id, "Revoke", UiAction::revoke_device(peer.id), ChipState::Active));
}

// Pending means awaiting approval with no revocation recorded, so a revoked peer that was never
// approved gets no Approve row.
bool is_pending(sync::PeerRecord const& peer) { return peer.pending_approval && !peer.revoked_at; }

}

std::string device_sync_text(sync::PeerRecord const& peer, uint64_t now_seconds)
{
    // An error outranks a sync time: a peer with both shows only the error.
    if (peer.last_error) {
        bool cut = false;
        // Long errors keep 200 code points. cut tells whether the ellipsis is due, so a text of
        // exactly 200 code points gets none.
        auto shown = code_point_prefix(*peer.last_error, shown_error_length, &cut);
        return fmt::format("Could not sync · {}{}", shown, cut ? "…" : "");
    }
    // The age is negative when the recorded sync is later than now_seconds; how that reads is left
    // to format::relative.
    if (peer.last_sync_at)
        return fmt::format("Last synced {}", format::relative(sync_age(now_seconds, *peer.last_sync_at)));
    return "Not synced yet";
}

Flex device_section(Theme const& theme, OperationQueueHandle const& queue, DeviceSectionInput const& input)
{
    std::vector<Flex> items;
    auto const& status = input.status;
    // Without a status, the header still renders with the Unavailable label and the fixed message,
    // so the panel is never empty.
    if (!status)
        items.push_back(header_row(theme, sync::device_sync_state_label(sync::DeviceSyncState::Unavailable), no_status_message));
    else
        items.push_back(header_row(theme, sync::device_sync_state_label(status->state), status->message));
    // Right under the state, where the controls that could not act are.
    if (!input.notices.empty())
        items.push_back(notices_block(theme, input.notices).with_id("device_notices"));
    // No status or no invite buffer ends the panel after the header and notices, leaving out the
    // pairing field and peer lists.
    if (!status || !input.pairing_invite)
        return settings_section(theme, "Device sync", std::move(items));
    // The Unavailable state stops before the key, the pairing field and the peer lists.
    if (status->state == sync::DeviceSyncState::Unavailable) {
        items.push_back(notice_row(theme,
            "Encrypted device sync is unavailable on this desktop. Ensure the desktop secret broker is available and unlocked, then reopen Vexa."));
        return settings_section(theme, "Device sync", std::move(items));
    }

    // The key row is optional; the pairing field below is added whether or not a local key is
    // known.
    if (status->local_key)
        items.push_back(key_row(theme, *status->local_key));
    items.push_back(pairing_block(theme, queue, input.pairing_invite));
    // Pending rows follow the order of status->peers and come before the approved list.
    for (auto const& peer : status->peers)
        if (is_pending(peer))
            items.push_back(pending_row(theme, queue, peer));
    // The approved list is chosen by is_active, a test separate from is_pending above.
    bool any_approved = std::any_of(status->peers.begin(), status->peers.end(), [](auto const& peer) { return peer.is_active(); });
    // With no active peer, the panel ends with a hint instead of an approved heading and a Sync
    // now button.
    if (!any_approved) {
        items.push_back(notice_row(theme, "No approved devices yet. Pairing requires confirmation on both devices."));
        return settings_section(theme, "Device sync", std::move(items));
    }
    // This is the heading row for the approved list; the spacer pushes Sync now to the right edge.
    items.push_back(Flex::row()
                        .width(Length::fill())
                        .align(Align::Center)
                        .with_child(text_label(theme, "Approved devices", 14))
                        .with_child(fill_spacer())
                        .with_child(chip_button(theme, queue, "grayjay_sync_now", "Sync now", UiAction::sync_devices(), ChipState::Inactive)));
    // Rows keep the peer order, and every row is measured against the single input.now_seconds, so
    // all ages share one reference.
    for (auto const& peer : status->peers)
        if (peer.is_active())
            items.push_back(approved_row(theme, queue, peer, input.now_seconds));
    return settings_section(theme, "Device sync", std::move(items));
}

}
