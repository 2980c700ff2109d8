#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "kaso/platform/Error.h"

// Reading yt-dlp's -J listings (search, trending, creator pages, playlists) without building
// the whole document: an output at its 8 MiB limit may list half a million entries, and only
// the first page of them is ever shown.
namespace vexa::ytdlp {

// The most entries read from one listing: the page yt-dlp is asked for ("ytsearch30",
// "--playlist-end 30").
inline constexpr size_t listing_max_entries = 30;
// The most images read from one "thumbnails" list; yt-dlp lists a few dozen at most.
inline constexpr size_t listing_max_thumbnails = 64;

// What read_listing makes of a listing.
struct Listing {
    // The top-level members the readers use, the first `max_entries` entries that have an id
    // (each with the members a video is read from), and the first listing_max_thumbnails of every
    // "thumbnails" list.
    nlohmann::json document;
    // Entries left out because they hold a value that cannot be stored: a number beyond a
    // double's range, or a text with an unpaired surrogate escape.
    size_t skipped_entries { 0 };
    // Top-level members, and images of the top-level "thumbnails", read as missing for the same
    // reason.
    size_t left_out_values { 0 };
};

// The listing as a small document for the listing readers (entries, channel_from_json,
// playlist_from_json). Members that are not where a reader looks are skipped unread, and reading
// stops after the last entry taken. A member with an object or an array where a text, number or
// flag belongs reads as null, as the readers take it anyway. A value that is JSON but cannot be
// stored costs only what holds it (see Listing). Fails with the reason when what is read is not
// JSON. `text` gains the parser's padding.
kaso::ErrorOr<Listing> read_listing(std::string& text, size_t max_entries = listing_max_entries);

}
