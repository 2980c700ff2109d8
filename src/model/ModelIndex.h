#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automerge/KeyedHash.h"
#include "src/model/VexaModel.h"

namespace vexa {

// The positions of a list's records by id; the first record of an id is the one found, as the
// model's own lookups find it. Positions stay right as records are added at the end or replaced
// in place with the same id; a list changed otherwise needs `rebuild`. An open-addressing table
// of positions, compared by the ids they hold: nothing is copied into it and nothing is
// allocated per record. The ids are a service's, which may have chosen them to share a hash, so
// they are placed by the process's secret-keyed hash.
template<typename Record>
class PositionIndex {
public:
    explicit PositionIndex(std::vector<Record> const& records);

    std::optional<size_t> find(std::string_view id) const;
    // Takes the record at `position` in; false when an earlier record has its id.
    bool add(size_t position);
    void rebuild();
    // Whether some id was met twice since the last rebuild.
    bool ids_repeat() const { return m_ids_repeat; }
    // How many taken slots the additions since the last rebuild stepped over.
    size_t probes() const { return m_probes; }

private:
    static constexpr size_t empty_slot = SIZE_MAX;

    // The slot holding the id, or the empty slot where it would go; the slots stepped over are
    // counted in `probes` when given.
    size_t slot_of(std::string_view id, size_t* probes = nullptr) const;
    void grow();

    std::vector<Record> const* m_records;
    std::vector<size_t> m_slots; // a power of two of them, at most half taken
    size_t m_count { 0 };
    size_t m_probes { 0 };
    bool m_ids_repeat { false };
};

// The model's lookups and updates of videos and creators by id and by creator name, for
// applying a whole answer at a time: each lookup costs the same whatever the model holds. Each
// of its three indexes (videos, creators, creators' names) is built on its first use, so an
// answer that only looks a video up files no creator and no name. Every update does exactly
// what the model's update of the same name does (the first match wins where ids repeat). The
// model may be read while the index lives but changed only through it.
class ModelIndex {
public:
    explicit ModelIndex(VexaModel& model);

    VexaModel& model() { return m_model; }

    Video* video(std::string_view id);
    Channel* channel(std::string_view id);

    void upsert_video(Video incoming);
    void upsert_channel(Channel incoming);
    // Adds a creator whose id is not known.
    void append_channel(Channel channel);
    void ensure_channel(std::string_view channel_id, std::string_view name);
    void set_channel_avatar(std::string_view channel_id, std::string_view url);
    bool fill_channel_avatar(std::string_view channel_id, std::string_view name, std::string_view url);
    void share_avatars_by_name();
    void replace_feed(std::vector<Video> feed, std::string status);

private:
    PositionIndex<Video>& ensure_videos();
    PositionIndex<Channel>& ensure_channels();
    void ensure_names();
    void name_channel(size_t position);
    void rename_channel(size_t position);

    VexaModel& m_model;
    std::optional<PositionIndex<Video>> m_videos;     // built on the first lookup of a video
    std::optional<PositionIndex<Channel>> m_channels; // built on the first lookup of a creator
    // Built on the first use of a name; both empty until then.
    bool m_names_filed { false };
    std::vector<std::string> m_channel_names;                   // normalized, by position
    automerge::KeyedTextMap<std::vector<size_t>> m_name_groups; // normalized name -> positions, ascending
};

}
