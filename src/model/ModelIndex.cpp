/*
 * Implements the by-id position tables and the index that applies whole answers to the model
 * through them. PositionIndex borrows a record list and keeps only positions into it in a
 * power-of-two slot table, comparing ids by reading the records themselves. ModelIndex builds its
 * video table, creator table and name groups on first use. Each update that appends, merges or
 * renames a creator keeps the parts already built in step with the list. A list replaced
 * wholesale, as replace_feed does, has its table rebuilt at once.
 */
#include "src/model/ModelIndex.h"

#include <algorithm>

#include "src/model/Formatting.h"

namespace vexa {

template<typename Record>
PositionIndex<Record>::PositionIndex(std::vector<Record> const& records)
    : m_records(&records)
{
    // rebuild sizes the table from the list as it stands, so construction files every record
    // already there.
    rebuild();
}

template<typename Record>
size_t PositionIndex<Record>::slot_of(std::string_view id, size_t* probes) const
{
    // The mask works only because the slot count is always a power of two (16 at least, doubled by
    // grow); probing wraps around through it.
    size_t const mask = m_slots.size() - 1;
    size_t slot = automerge::keyed_hash(id) & mask;
    // Linear probing stops at the slot holding this id or at the first empty one; since at most
    // half the slots are taken, an empty slot is always met and the loop ends.
    while (m_slots[slot] != empty_slot && (*m_records)[m_slots[slot]].id != id) {
        slot = (slot + 1) & mask;
        if (probes)
            ++*probes;
    }
    return slot;
}

template<typename Record>
std::optional<size_t> PositionIndex<Record>::find(std::string_view id) const
{
    auto position = m_slots[slot_of(id)];
    if (position == empty_slot)
        return std::nullopt;
    return position;
}

template<typename Record>
bool PositionIndex<Record>::add(size_t position)
{
    // Grows before this addition would fill more than half: with 16 slots and 8 taken, 2 * 9 = 18
    // > 16, so the table becomes 32 slots first.
    if (2 * (m_count + 1) > m_slots.size())
        grow();
    auto slot = slot_of((*m_records)[position].id, &m_probes);
    // An earlier record already holds this id; it stays the one found, as in the model's own
    // first-match lookups, and the later record is left unfiled.
    if (m_slots[slot] != empty_slot) {
        m_ids_repeat = true;
        return false;
    }
    m_slots[slot] = position;
    ++m_count;
    return true;
}

template<typename Record>
void PositionIndex<Record>::grow()
{
    // The old slots are moved out and each taken position is placed again in the doubled table; no
    // id check is needed since they were already distinct, and no probes are counted.
    auto taken = std::move(m_slots);
    m_slots.assign(std::max<size_t>(16, 2 * taken.size()), empty_slot);
    for (auto position : taken) {
        if (position != empty_slot)
            m_slots[slot_of((*m_records)[position].id)] = position;
    }
}

template<typename Record>
void PositionIndex<Record>::rebuild()
{
    // Smallest power of two, at least 16, that is at least twice the record count: 20 records need
    // 40, so 16 becomes 32 and then 64 slots.
    size_t size = 16;
    while (size < 2 * m_records->size())
        size *= 2;
    m_slots.assign(size, empty_slot);
    m_count = 0;
    m_probes = 0;
    m_ids_repeat = false;
    // Adding in position order makes the earliest record of each repeated id the one filed.
    for (size_t position = 0; position < m_records->size(); ++position)
        add(position);
}

// The template's members are defined in this file, so the two record types used are instantiated
// here.
template class PositionIndex<Video>;
template class PositionIndex<Channel>;

ModelIndex::ModelIndex(VexaModel& model)
    : m_model(model)
{
}

PositionIndex<Video>& ModelIndex::ensure_videos()
{
    // Built once from the whole list; later appends reach it through add.
    if (!m_videos)
        m_videos.emplace(m_model.videos);
    return *m_videos;
}

PositionIndex<Channel>& ModelIndex::ensure_channels()
{
    if (!m_channels)
        m_channels.emplace(m_model.channels);
    return *m_channels;
}

// Normalizing every creator's name is the dearest part of the index: it waits for a name.
void ModelIndex::ensure_names()
{
    if (m_names_filed)
        return;
    m_names_filed = true;
    m_channel_names.reserve(m_model.channels.size());
    for (size_t position = 0; position < m_model.channels.size(); ++position)
        name_channel(position);
}

// Files the creator at the end of the filed names under its normalized name.
void ModelIndex::name_channel(size_t position)
{
    // Pushed even when empty, so each entry's index stays the creator's position; an empty name
    // joins no group.
    m_channel_names.push_back(normalized_name(m_model.channels[position].name));
    if (!m_channel_names.back().empty())
        m_name_groups[m_channel_names.back()].push_back(position);
}

// Moves a replaced creator to the group of its new name.
void ModelIndex::rename_channel(size_t position)
{
    auto name = normalized_name(m_model.channels[position].name);
    auto& old_name = m_channel_names[position];
    // Same normalized name: its group is already right.
    if (name == old_name)
        return;
    if (!old_name.empty()) {
        auto& group = m_name_groups[old_name];
        std::erase(group, position);
    }
    if (!name.empty()) {
        auto& group = m_name_groups[name];
        // Inserting at the lower bound keeps each group ascending, which share_avatars_by_name
        // relies on to pick the highest position.
        group.insert(std::ranges::lower_bound(group, position), position);
    }
    old_name = std::move(name);
}

Video* ModelIndex::video(std::string_view id)
{
    auto position = ensure_videos().find(id);
    // The pointer points into the model's list and is valid only until that list changes.
    return position ? &m_model.videos[*position] : nullptr;
}

Channel* ModelIndex::channel(std::string_view id)
{
    auto position = ensure_channels().find(id);
    return position ? &m_model.channels[*position] : nullptr;
}

void ModelIndex::upsert_video(Video incoming)
{
    if (auto* known = video(incoming.id)) {
        merge_video(*known, std::move(incoming));
        return;
    }
    m_model.videos.push_back(std::move(incoming));
    // The video lookup above called ensure_videos, so the table is built here and this position
    // keeps it in step.
    m_videos->add(m_model.videos.size() - 1); // built by the lookup above
}

void ModelIndex::upsert_channel(Channel incoming)
{
    // The position, not a pointer, is looked up because rename_channel needs it.
    if (auto position = ensure_channels().find(incoming.id)) {
        merge_channel(m_model.channels[*position], std::move(incoming));
        // The merge may change the name; names not yet filed are read fresh when ensure_names
        // runs.
        if (m_names_filed)
            rename_channel(*position);
        return;
    }
    append_channel(std::move(incoming));
}

void ModelIndex::append_channel(Channel channel)
{
    m_model.channels.push_back(std::move(channel));
    // An index built later files the creator with the rest.
    if (m_channels)
        m_channels->add(m_model.channels.size() - 1);
    if (m_names_filed)
        name_channel(m_model.channels.size() - 1);
}

void ModelIndex::ensure_channel(std::string_view channel_id, std::string_view name)
{
    // An empty id adds nothing, and a known id is never added twice.
    if (channel_id.empty() || channel(channel_id))
        return;
    append_channel(channel_stub(channel_id, name));
}

void ModelIndex::set_channel_avatar(std::string_view channel_id, std::string_view url)
{
    if (!channel_id.empty())
        set_missing_avatar(channel(channel_id), url);
}

bool ModelIndex::fill_channel_avatar(std::string_view channel_id, std::string_view name, std::string_view url)
{
    // An empty address gives nothing, so no creator is changed.
    if (url.empty())
        return false;
    bool changed = false;
    auto give = [&](Channel& candidate) {
        if (candidate.avatar_url.empty()) {
            candidate.avatar_url = std::string(url);
            changed = true;
        }
    };
    if (!channel_id.empty()) {
        // With repeated ids, find reaches only the first record, so the whole list is walked
        // instead.
        if (ensure_channels().ids_repeat()) {
            // Every creator of the id, not only the first: rare enough for a walk.
            for (auto& candidate : m_model.channels) {
                if (candidate.id == channel_id)
                    give(candidate);
            }
        } else if (auto* known = channel(channel_id)) {
            give(*known);
        }
    }
    // Creators whose normalized name matches get the avatar too, whatever their id.
    auto normalized = normalized_name(name);
    if (!normalized.empty()) {
        ensure_names();
        if (auto group = m_name_groups.find(normalized); group != m_name_groups.end()) {
            for (auto position : group->second)
                give(m_model.channels[position]);
        }
    }
    return changed;
}

void ModelIndex::share_avatars_by_name()
{
    // Within each name, the last creator with an avatar gives it to those without one.
    ensure_names();
    for (auto const& [name, positions] : m_name_groups) {
        // Groups are ascending, so the reverse search finds the highest position with an avatar:
        // in group [2, 5, 9] where 5 and 9 have one, creator 2 gets 9's.
        auto giver = std::find_if(positions.rbegin(), positions.rend(),
            [&](size_t position) { return !m_model.channels[position].avatar_url.empty(); });
        if (giver == positions.rend())
            continue;
        auto const& avatar = m_model.channels[*giver].avatar_url;
        for (auto position : positions) {
            auto& candidate = m_model.channels[position];
            if (candidate.avatar_url.empty())
                candidate.avatar_url = avatar;
        }
    }
}

void ModelIndex::replace_feed(std::vector<Video> feed, std::string status)
{
    // Creators are made known and given avatars before the feed replaces the videos.
    for (auto const& incoming : feed) {
        ensure_channel(incoming.channel_id, incoming.channel_name);
        fill_channel_avatar(incoming.channel_id, incoming.channel_name, incoming.channel_avatar_url);
    }
    m_model.videos = std::move(feed);
    // The old positions mean nothing for the new list; the table keeps its pointer to the same
    // vector object and is simply refilled.
    if (m_videos)
        m_videos->rebuild();
    share_avatars_by_name();
    // Stored search and related answers are dropped, so search_results and related_videos fall
    // back to local matching until new ones arrive.
    m_model.search_video_ids.clear();
    m_model.search_query.clear();
    m_model.related_ids.clear();
    m_model.related_for.clear();
    m_model.status_label = std::move(status);
    m_model.status_live = true;
}

}
