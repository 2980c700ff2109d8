// Rebuilding a document chunk's changes from its ops. The chunk stores ops by object and key;
// a change takes its ops in counter order, each with its preds (the ops it overwrote, found from
// their successor lists) and with the deletes it made, which the chunk holds only as successor
// ids. Each rebuilt change is encoded canonically, hashed, and added to a change log.

#include "automerge/ChangeRebuild.h"

#include "automerge/storage/Change.h"
#include "automerge/storage/HelperThreads.h"
#include "automerge/storage/Leb128.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>
#include <unordered_map>

namespace automerge {

namespace {

// An op of a rebuilt change: a decoded op, or a synthesized delete. Sixteen bytes, since a load
// sorts one per op.
struct ChangeSlot {
    uint64_t counter;
    uint32_t op; // an index into the decoded ops, or delete_bit and an index into the deletes
};

constexpr uint32_t delete_bit = 1u << 31;

// Below this many ops the changes are encoded one after another: waking the helpers cost a
// history of 2,000 one-op changes more than they saved.
constexpr size_t parallel_encoding_min_ops = 4096;
// From this many ops, one change's columns are encoded in two halves side by side.
constexpr size_t split_encoding_min_ops = 8192;
constexpr uint32_t no_list = UINT32_MAX;
// A one-op change's value of this many bytes still being inflated is hashed as it comes.
constexpr size_t streamed_fill_min_size = 64 * 1024;

// One actor's slots, put in counter order as they are added. Where its counters are dense
// (changes following each other) each slot goes straight to its counter's place, and the places
// no op took are dropped at the end; sparse counters are sorted. A counter is never 0 (a load
// refuses such ids), so 0 marks a place not taken. Two ops with one id are refused.
class ActorSlots {
public:
    void count(uint64_t counter)
    {
        ++m_count;
        m_low = std::min(m_low, counter);
        m_high = std::max(m_high, counter);
    }

    void prepare()
    {
        m_dense = m_count > 0 && m_high - m_low < 2 * m_count + 64;
        if (m_dense)
            m_slots.assign(static_cast<size_t>(m_high - m_low) + 1, ChangeSlot { 0, 0 });
        else
            m_slots.reserve(m_count);
    }

    ErrorOr<void> add(ChangeSlot slot)
    {
        if (!m_dense) {
            m_slots.push_back(slot);
            return {};
        }
        auto& place = m_slots[static_cast<size_t>(slot.counter - m_low)];
        if (place.counter != 0)
            return make_error(ErrorCode::Corrupt, "document: two ops with one id");
        place = slot;
        return {};
    }

    // The slots in counter order.
    ErrorOr<std::vector<ChangeSlot>> finish()
    {
        if (m_dense) {
            std::erase_if(m_slots, [](ChangeSlot const& slot) { return slot.counter == 0; });
        } else {
            std::ranges::sort(m_slots, {}, &ChangeSlot::counter);
            for (size_t k = 1; k < m_slots.size(); ++k) {
                if (m_slots[k].counter == m_slots[k - 1].counter)
                    return make_error(ErrorCode::Corrupt, "document: two ops with one id");
            }
        }
        return std::move(m_slots);
    }

private:
    std::vector<ChangeSlot> m_slots;
    size_t m_count { 0 };
    uint64_t m_low { UINT64_MAX };
    uint64_t m_high { 0 };
    bool m_dense { false };
};

struct SynthesizedDelete {
    OpId id;
    uint32_t key_op; // a decoded op at the key it deletes at, which gives its object and key
    std::vector<OpId> pred;
};

}

ErrorOr<RebuiltChanges> rebuild_changes(storage::DocumentRecord& record, DecodedOps const& decoded, std::vector<ActorId> const& actors, std::vector<uint32_t> const& actor_map, size_t bytes_hint)
{
    auto const& ops = decoded.ops;
    // Lamport order: counter, then actor bytes.
    auto less = [&](OpId a, OpId b) {
        if (a.counter != b.counter)
            return a.counter < b.counter;
        return a.actor != b.actor && actors[a.actor] < actors[b.actor];
    };
    auto same_key = [&](DecodedOp const& a, DecodedOp const& b) {
        return a.obj_counter == b.obj_counter && a.obj_actor == b.obj_actor && decoded.key(a) == decoded.key(b);
    };

    // Preds and synthesized deletes. A successor is a later op at the same key, or else a
    // delete. The ops at one key are a run of the chunk's order, sorted by op id, and the ops
    // with successors come in that order too, so each run is measured once.
    std::vector<uint32_t> pred_list_of(ops.size(), no_list);
    std::vector<std::vector<OpId>> pred_lists;
    std::vector<SynthesizedDelete> deletes;
    std::unordered_map<OpId, uint32_t, OpIdHasher> delete_index;
    size_t run_begin = 0;
    size_t run_end = 0;
    for (auto const& entry : decoded.with_successors) {
        size_t index = entry.op;
        if (index >= run_end) {
            run_begin = index;
            while (run_begin > 0 && same_key(ops[run_begin - 1], ops[index]))
                --run_begin;
            run_end = index + 1;
            while (run_end < ops.size() && same_key(ops[run_end], ops[index]))
                ++run_end;
        }
        auto run = std::span(ops).subspan(run_begin, run_end - run_begin);
        for (auto succ : decoded.successors_of(entry)) {
            auto position = std::ranges::lower_bound(run, succ, less, &DecodedOp::id);
            if (position != run.end() && position->id() == succ) {
                auto& list = pred_list_of[run_begin + static_cast<size_t>(position - run.begin())];
                if (list == no_list) {
                    list = static_cast<uint32_t>(pred_lists.size());
                    pred_lists.emplace_back();
                }
                pred_lists[list].push_back(ops[index].id());
                continue;
            }
            auto [it, inserted] = delete_index.emplace(succ, static_cast<uint32_t>(deletes.size()));
            if (inserted)
                deletes.push_back(SynthesizedDelete { succ, static_cast<uint32_t>(index), {} });
            else if (!same_key(ops[deletes[it->second].key_op], ops[index]))
                return make_error(ErrorCode::Corrupt, "document: a delete of ops at different keys");
            deletes[it->second].pred.push_back(ops[index].id());
        }
    }

    // Ops of each actor in counter order.
    if (ops.size() >= delete_bit || deletes.size() >= delete_bit)
        return make_error(ErrorCode::TooLarge, "document: more ops than a load can index");
    std::vector<ActorSlots> actor_slots(actors.size());
    for (auto const& op : ops)
        actor_slots[op.actor].count(op.counter);
    for (auto const& deleted : deletes)
        actor_slots[deleted.id.actor].count(deleted.id.counter);
    for (auto& slots : actor_slots)
        slots.prepare();
    for (uint32_t index = 0; index < ops.size(); ++index)
        TRY(actor_slots[ops[index].actor].add(ChangeSlot { ops[index].counter, index }));
    for (uint32_t index = 0; index < deletes.size(); ++index)
        TRY(actor_slots[deletes[index].id.actor].add(ChangeSlot { deletes[index].id.counter, delete_bit | index }));
    std::vector<std::vector<ChangeSlot>> by_actor;
    by_actor.reserve(actor_slots.size());
    for (auto& slots : actor_slots)
        by_actor.push_back(TRY(slots.finish()));

    // What a change's encoding reads of a slot's op.
    struct SlotOp {
        ObjId obj;
        std::string_view key;
        storage::RawValue value; // a null for a delete
        std::vector<OpId>* pred;
        OpAction action;
    };
    std::vector<OpId> no_preds;
    auto op_of = [&](ChangeSlot slot) {
        if (slot.op & delete_bit) {
            auto& deleted = deletes[slot.op & ~delete_bit];
            auto const& at_key = ops[deleted.key_op];
            return SlotOp { at_key.obj(), decoded.key(at_key), {}, &deleted.pred, OpAction::Delete };
        }
        auto const& op = ops[slot.op];
        auto list = pred_list_of[slot.op];
        return SlotOp { op.obj(), decoded.key(op), decoded.value(op), list == no_list ? &no_preds : &pred_lists[list], op.action };
    };

    auto prefetch_op = [&](std::vector<ChangeSlot> const& slots, size_t at) {
        if (at < slots.size() && !(slots[at].op & delete_bit))
            __builtin_prefetch(&ops[slots[at].op]);
    };
    auto prefetch_key_and_value = [&](std::vector<ChangeSlot> const& slots, size_t at) {
        if (at >= slots.size() || (slots[at].op & delete_bit))
            return;
        auto const& op = ops[slots[at].op];
        __builtin_prefetch(decoded.keys.data() + op.key_begin);
        if (!op.value_rewritten && op.value_length > 0)
            __builtin_prefetch(decoded.values.data() + op.value_begin);
    };

    RebuiltChanges rebuilt;
    rebuilt.last_seq.assign(actors.size(), 0);
    auto& log = rebuilt.log;

    // Where each change's ops are among its author's slots, and the checks that need the
    // changes in order, all before any change is encoded: a fault is the first in that order.
    struct Planned {
        uint32_t author;
        uint32_t slots_begin;
        uint32_t slots_end;
        uint64_t start_op;
    };
    std::vector<Planned> planned(record.changes.size());
    std::vector<size_t> cursor(actors.size(), 0);
    std::vector<bool> has_dependents(record.changes.size(), false);
    size_t most_deps = 0;
    for (size_t c = 0; c < record.changes.size(); ++c) {
        auto const& doc_change = record.changes[c];
        uint32_t author = actor_map[doc_change.actor];
        if (doc_change.seq != rebuilt.last_seq[author] + 1)
            return make_error(ErrorCode::Corrupt, "document: change sequence numbers out of order");
        rebuilt.last_seq[author] = doc_change.seq;

        auto const& slots = by_actor[author];
        size_t begin = cursor[author];
        size_t end = begin;
        while (end < slots.size() && slots[end].counter <= doc_change.max_op)
            ++end;
        cursor[author] = end;
        uint64_t count = end - begin;
        if (count > doc_change.max_op)
            return make_error(ErrorCode::Corrupt, "document: change max op below its op count");
        uint64_t start_op = doc_change.max_op - count + 1;
        for (size_t k = begin; k < end; ++k) {
            if (slots[k].counter != start_op + (k - begin))
                return make_error(ErrorCode::Corrupt, "document: ops of a change are not contiguous");
        }
        auto deps = record.deps_of(doc_change);
        for (auto dep : deps) {
            if (dep >= c)
                return make_error(ErrorCode::Corrupt, "document: change depends on a change not before it");
            has_dependents[dep] = true;
        }
        most_deps = std::max(most_deps, deps.size());
        rebuilt.max_op = std::max(rebuilt.max_op, doc_change.max_op);
        planned[c] = Planned { author, static_cast<uint32_t>(begin), static_cast<uint32_t>(end), start_op };
    }
    for (size_t actor = 0; actor < by_actor.size(); ++actor) {
        if (cursor[actor] != by_actor[actor].size())
            return make_error(ErrorCode::Corrupt, "document: ops that belong to no change");
    }

    // A change is encoded with zeros where its dependencies' hashes go, since those are known
    // only once the changes before it are hashed; the hashing fills them in.
    std::vector<ChangeHash> const unknown_deps(most_deps);
    struct Scratch {
        storage::ChangeEncoder encoder;
        std::unique_ptr<storage::ChangeEncoder> content_encoder;
        std::vector<ActorId> other_actors;
        std::vector<storage::OpRef> pred_refs;
        std::vector<uint32_t> others;
    };
    auto encode = [&](size_t c, std::span<const ChangeHash> dep_hashes, Scratch& scratch, std::vector<uint8_t>& out, size_t* value_at = nullptr) {
        auto const& doc_change = record.changes[c];
        auto const& plan = planned[c];
        uint32_t const author = plan.author;
        auto const& slots = by_actor[author];
        size_t const begin = plan.slots_begin;
        size_t const end = plan.slots_end;
        // The ops come in counter order, scattered over the decoded list and the columns: ask
        // for the next changes' ops (and, two changes ahead, their keys and values) before they
        // are needed, so the memory latency hides behind this change's work.
        prefetch_op(slots, end + 4);
        prefetch_key_and_value(slots, end + 2);

        // Other actors: those the ops reference, sorted by bytes.
        auto& others = scratch.others;
        others.clear();
        auto note = [&](uint32_t actor) {
            if (actor != author && std::ranges::find(others, actor) == others.end())
                others.push_back(actor);
        };
        for (size_t k = begin; k < end; ++k) {
            auto op = op_of(slots[k]);
            if (!op.obj.is_root())
                note(op.obj.actor);
            for (auto const& id : *op.pred)
                note(id.actor);
        }
        std::ranges::sort(others, [&](uint32_t a, uint32_t b) { return actors[a] < actors[b]; });
        scratch.other_actors.clear();
        for (auto actor : others)
            scratch.other_actors.push_back(actors[actor]);
        auto local = [&](uint32_t actor) -> uint32_t {
            if (actor == author)
                return 0;
            return static_cast<uint32_t>(std::ranges::find(others, actor) - others.begin()) + 1;
        };

        // The op of slot k as the encoder takes it. Its preds are filled in (sorted in place,
        // then made local) only when `pred_refs` gives them somewhere to go.
        auto view_of = [&](size_t k, std::vector<storage::OpRef>* pred_refs) {
            auto slot = op_of(slots[k]);
            storage::ChangeOpView op;
            op.key = slot.key;
            op.action = static_cast<uint64_t>(slot.action);
            op.value = slot.value;
            if (!slot.obj.is_root())
                op.obj = storage::OpRef { slot.obj.counter, local(slot.obj.actor) };
            if (pred_refs) {
                auto* pred = slot.pred;
                if (pred->size() > 1)
                    std::ranges::sort(*pred, less);
                pred_refs->clear();
                for (auto const& id : *pred)
                    pred_refs->push_back(storage::OpRef { id.counter, local(id.actor) });
                op.pred = *pred_refs;
            }
            return op;
        };
        std::optional<storage::ChangeOpView> single_op;
        if (end - begin == 1) {
            single_op = view_of(begin, &scratch.pred_refs);
        } else if (end - begin < split_encoding_min_ops) {
            for (size_t k = begin; k < end; ++k)
                scratch.encoder.add(view_of(k, &scratch.pred_refs));
        } else {
            // A large change (a compaction's, a first sync's) is most of its load: its ops'
            // places and their contents are encoded side by side.
            if (!scratch.content_encoder)
                scratch.content_encoder = std::make_unique<storage::ChangeEncoder>();
            auto half = [&](size_t index) {
                if (index == 0) {
                    for (size_t k = begin; k < end; ++k)
                        scratch.encoder.add_place(view_of(k, nullptr));
                } else {
                    // The place half never touches the preds: the scratch list is this half's.
                    for (size_t k = begin; k < end; ++k)
                        scratch.content_encoder->add_content(view_of(k, &scratch.pred_refs));
                }
            };
            storage::run_on_helpers(2, half);
            scratch.encoder.take_content(*scratch.content_encoder);
        }
        storage::ChangeHeader header;
        header.deps = dep_hashes;
        header.actor = actors[author].bytes();
        header.seq = doc_change.seq;
        header.start_op = plan.start_op;
        header.time = doc_change.time;
        if (doc_change.message && !doc_change.message->empty())
            header.message = *doc_change.message;
        header.other_actors = scratch.other_actors;
        header.extra = doc_change.extra;
        if (single_op)
            scratch.encoder.encode_single_into(header, *single_op, out, value_at);
        else
            scratch.encoder.finish_into(header, out);
    };

    // The changes are encoded in runs, side by side, while one thread hashes the encoded runs
    // in change order (a change's bytes hold its dependencies' hashes) and adds them to the log.
    // The hashing thread encodes the next run itself when it would otherwise wait, so the runs
    // are done even with no helper free.
    struct Run {
        size_t first { 0 };
        size_t end { 0 };
        std::vector<uint8_t> bytes;
        std::vector<size_t> body_ends;
        bool failed { false };
        std::atomic<bool> done { false };
    };
    constexpr size_t run_changes = 64;
    constexpr size_t run_ops = 4096;
    // A few runs, or few ops, are not worth the threads: then there are no runs at all.
    std::vector<size_t> run_starts;
    if (ops.size() >= parallel_encoding_min_ops) {
        for (size_t c = 0, changes_in_run = 0, ops_in_run = 0; c < planned.size(); ++c) {
            if (changes_in_run == 0)
                run_starts.push_back(c);
            ops_in_run += planned[c].slots_end - planned[c].slots_begin;
            if (++changes_in_run == run_changes || ops_in_run >= run_ops)
                changes_in_run = ops_in_run = 0;
        }
    }
    bool const in_runs = run_starts.size() >= 3;
    std::vector<Run> runs(in_runs ? run_starts.size() : 0);
    for (size_t r = 0; r < runs.size(); ++r) {
        runs[r].first = run_starts[r];
        runs[r].end = r + 1 < runs.size() ? run_starts[r + 1] : planned.size();
    }

    auto entry_of = [&](size_t c) {
        auto const& doc_change = record.changes[c];
        ChangeLog::Entry entry;
        entry.actor = planned[c].author;
        entry.seq = doc_change.seq;
        entry.start_op = planned[c].start_op;
        entry.max_op = doc_change.max_op;
        entry.time = doc_change.time;
        return entry;
    };
    // Taken once the change is encoded: the message and extra bytes move into the log.
    auto details_of = [&](size_t c) {
        auto& doc_change = record.changes[c];
        ChangeLog::Details details;
        if (doc_change.message && !doc_change.message->empty())
            details.message.emplace(std::move(*doc_change.message));
        details.extra = std::move(doc_change.extra);
        return details;
    };

    std::atomic<size_t> next_run { 0 };
    // Encodes the next run nobody has taken; false when none is left.
    auto encode_next_run = [&](Scratch& scratch) {
        size_t r = next_run.fetch_add(1, std::memory_order_relaxed);
        if (r >= runs.size())
            return false;
        auto& run = runs[r];
        struct Done {
            Run& run;
            ~Done()
            {
                run.failed = std::uncaught_exceptions() > 0;
                run.done.store(true, std::memory_order_release);
                run.done.notify_one();
            }
        } done { run };
        for (size_t c = run.first; c < run.end; ++c) {
            encode(c, std::span(unknown_deps).first(record.changes[c].deps_count), scratch, run.bytes);
            run.body_ends.push_back(run.bytes.size());
        }
        return true;
    };
    // The encoders keep at most this many runs ahead of the hashing, so the encoded bytes that
    // wait to be hashed stay a small part of the changes' bytes. One that is ahead sleeps a
    // little and looks again: waking it would cost the hashing thread a system call per run.
    constexpr size_t runs_ahead = 32;
    std::atomic<size_t> hashed_runs { 0 };
    auto encode_ahead = [&](Scratch& scratch) {
        for (;;) {
            size_t next = next_run.load(std::memory_order_relaxed);
            if (next >= runs.size())
                return false;
            if (next < hashed_runs.load(std::memory_order_relaxed) + runs_ahead)
                return encode_next_run(scratch);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    };
    log.reserve(record.changes.size(), bytes_hint);
    auto hash_runs = [&](Scratch& scratch) {
        // However the hashing ends, no encoder is left waiting for it.
        struct Release {
            std::atomic<size_t>& next_run;
            size_t count;
            ~Release() { next_run.store(count, std::memory_order_relaxed); }
        } release { next_run, runs.size() };
        for (size_t r = 0; r < runs.size(); ++r) {
            auto& run = runs[r];
            while (!run.done.load(std::memory_order_acquire)) {
                if (!encode_next_run(scratch))
                    run.done.wait(false, std::memory_order_acquire);
            }
            if (run.failed)
                return; // the encoder's exception reaches the caller
            size_t body_begin = 0;
            for (size_t c = run.first; c < run.end; ++c) {
                auto& doc_change = record.changes[c];
                auto body = std::span(run.bytes).subspan(body_begin, run.body_ends[c - run.first] - body_begin);
                body_begin += body.size();
                auto deps = record.deps_of(doc_change);
                uint8_t* hashes = body.data() + storage::uleb_size(deps.size());
                for (auto dep : deps) {
                    std::memcpy(hashes, log[dep].hash.bytes.data(), sizeof(ChangeHash));
                    hashes += sizeof(ChangeHash);
                }
                log.append_body(entry_of(c), deps, body, details_of(c));
            }
            std::vector<uint8_t>().swap(run.bytes);
            hashed_runs.store(r + 1, std::memory_order_relaxed);
        }
    };
    // Values still being inflated (see DocumentRecord::streamed_values) are read only once in
    // place. A one-op change with a large value is hashed as its value comes; other changes
    // wait for the values they hold.
    auto* const streamed = record.streamed_values.get();
    bool all_in_place = !streamed;
    auto wait_for_values = [&](size_t end) -> ErrorOr<void> {
        if (!all_in_place && !streamed->wait_for(end))
            return make_error(ErrorCode::Corrupt, "document: the value column does not inflate to its values");
        return {};
    };
    if (!in_runs) {
        // Each change is encoded straight into the log, its dependencies' hashes known, and
        // hashed there.
        Scratch scratch;
        std::vector<ChangeHash> dep_hashes;
        for (size_t c = 0; c < record.changes.size(); ++c) {
            auto deps = record.deps_of(record.changes[c]);
            dep_hashes.clear();
            for (auto dep : deps)
                dep_hashes.push_back(log[dep].hash);
            // A one-op change's body is about its key and value (a long text, an image) and
            // its header; a larger change's length is not known before it is encoded.
            size_t expected_size = 0;
            DecodedOp const* filled = nullptr;
            auto const& plan = planned[c];
            if (plan.slots_end - plan.slots_begin == 1) {
                auto slot = by_actor[plan.author][plan.slots_begin];
                auto op = op_of(slot);
                auto const& doc_change = record.changes[c];
                expected_size = op.key.size() + op.value.bytes.size() + deps.size() * sizeof(ChangeHash) + doc_change.extra.size() + (doc_change.message ? doc_change.message->size() : 0) + 128;
                auto const* decoded_op = (slot.op & delete_bit) ? nullptr : &ops[slot.op];
                if (decoded_op && !decoded_op->value_rewritten && decoded_op->value_length > 0) {
                    if (!all_in_place && decoded_op->value_length >= streamed_fill_min_size && op.pred->size() <= 1)
                        filled = decoded_op;
                    else
                        TRY(wait_for_values(size_t(decoded_op->value_begin) + decoded_op->value_length));
                }
            } else if (!all_in_place) {
                TRY(wait_for_values(streamed->size()));
                all_in_place = true;
            }
            if (!filled) {
                encode(c, dep_hashes, scratch, log.open_body(expected_size));
                log.close_body(entry_of(c), deps, details_of(c));
                continue;
            }
            size_t value_at = SIZE_MAX;
            encode(c, dep_hashes, scratch, log.open_body(expected_size), &value_at);
            if (value_at == SIZE_MAX)
                return make_error(ErrorCode::Corrupt, "document: a value to come was not left out of its change");
            TRY(log.close_body_filling(entry_of(c), deps, details_of(c), value_at, filled->value_length, *streamed, filled->value_begin));
        }
    } else {
        TRY(wait_for_values(streamed ? streamed->size() : 0));
        auto job = [&](size_t index) {
            Scratch scratch;
            if (index == 0)
                hash_runs(scratch);
            else
                while (encode_ahead(scratch)) { }
        };
        storage::run_on_helpers(3, job);
    }
    for (size_t c = 0; c < log.size(); ++c) {
        if (!has_dependents[c])
            rebuilt.heads.push_back(log[c].hash);
    }
    std::ranges::sort(rebuilt.heads);
    auto stored_heads = record.heads;
    std::ranges::sort(stored_heads);
    if (rebuilt.heads != stored_heads)
        return make_error(ErrorCode::MismatchingHeads, "document: mismatching heads");
    return rebuilt;
}

}
