#include <optional>
#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "src/model/Formatting.h"
#include "src/model/ModelIndex.h"
#include "src/model/Text.h"
#include "tests/CollidingKeys.h"

namespace {

using namespace vexa;

// A seeded walk of updates, each made once through the index and once through the model's own
// update of the same name on a copy: the two models stay equal, and every lookup finds the
// record the model's own lookup finds. The pools are small so that ids and names meet often,
// and the start holds repeated ids, as records pushed straight into the lists may.
class Walk {
public:
    explicit Walk(uint64_t seed)
        : m_random(seed)
    {
    }

    std::string pick(std::initializer_list<char const*> pool) { return *(pool.begin() + m_random() % pool.size()); }
    bool coin() { return m_random() % 2 == 0; }

    std::string video_id() { return fmt::format("v{}", m_random() % 12); }
    std::string channel_id() { return pick({ "", "UCa", "UCb", "UCc", "UCd", "UCe", "UCf" }); }
    std::string name() { return pick({ "", "Alpha", " alpha ", "ALPHA", "Beta", "beta\t", "Gamma", "Ñandú", "ñANDÚ ", "  " }); }
    std::string avatar() { return pick({ "", "", "https://a/1", "https://a/2", "https://a/3" }); }

    Video video()
    {
        Video made;
        made.id = video_id();
        made.title = fmt::format("title {}", m_random() % 5);
        made.channel_id = channel_id();
        made.channel_name = name();
        made.channel_avatar_url = avatar();
        made.thumbnail_url = coin() ? "" : "https://t/" + made.id;
        if (coin())
            made.dearrow_title = "dearrow";
        if (coin())
            made.sponsor.push_back(Segment {});
        return made;
    }

    Channel channel(std::string id)
    {
        Channel made;
        made.id = std::move(id);
        made.name = name();
        made.handle = made.id;
        made.avatar_url = avatar();
        made.banner_url = coin() ? "" : "https://b/1";
        made.subscribers = m_random() % 3;
        return made;
    }

    std::mt19937_64& random() { return m_random; }

private:
    std::mt19937_64 m_random;
};

VexaModel start_model(Walk& walk)
{
    auto model = VexaModel::empty();
    for (int index = 0; index < 6; ++index)
        model.videos.push_back(walk.video());
    for (auto const* id : { "UCa", "UCb", "UCa", "UCc" })
        model.channels.push_back(walk.channel(id));
    return model;
}

TEST(ModelIndex, EveryUpdateDoesWhatTheModelsOwnDoes)
{
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        Walk walk(seed);
        auto indexed = start_model(walk);
        auto reference = indexed;
        std::optional<ModelIndex> index;
        index.emplace(indexed);
        for (int step = 0; step < 300; ++step) {
            // Now and then a fresh index, whose parts are then built amid the updates.
            if (walk.random()() % 20 == 0)
                index.emplace(indexed);
            auto const what = walk.random()() % 9;
            switch (what) {
            case 0:
            case 1: {
                auto video = walk.video();
                index->upsert_video(video);
                reference.upsert_video(video);
                break;
            }
            case 2: {
                auto channel = walk.channel(walk.channel_id());
                if (channel.id.empty())
                    break;
                index->upsert_channel(channel);
                reference.upsert_channel(channel);
                break;
            }
            case 3: {
                auto id = walk.channel_id();
                auto name = walk.name();
                index->ensure_channel(id, name);
                reference.ensure_channel(id, name);
                break;
            }
            case 4: {
                auto id = walk.channel_id();
                auto url = walk.avatar();
                index->set_channel_avatar(id, url);
                reference.set_channel_avatar(id, url);
                break;
            }
            case 5: {
                auto id = walk.channel_id();
                auto name = walk.name();
                auto url = walk.avatar();
                EXPECT_EQ(index->fill_channel_avatar(id, name, url), reference.fill_channel_avatar(id, name, url));
                break;
            }
            case 6:
                index->share_avatars_by_name();
                reference.share_avatars_by_name();
                break;
            case 7: {
                auto channel = walk.channel(fmt::format("UCnew{}", step));
                index->append_channel(channel);
                reference.channels.push_back(channel);
                break;
            }
            default: {
                if (walk.random()() % 10 != 0)
                    break;
                std::vector<Video> feed;
                for (int count = 0; count < 5; ++count)
                    feed.push_back(walk.video());
                // The model's own replace_feed goes through an index too: the reference is
                // its definition, written out.
                for (auto const& incoming : feed) {
                    reference.ensure_channel(incoming.channel_id, incoming.channel_name);
                    reference.fill_channel_avatar(incoming.channel_id, incoming.channel_name, incoming.channel_avatar_url);
                }
                reference.videos = feed;
                reference.share_avatars_by_name();
                reference.search_video_ids.clear();
                reference.search_query.clear();
                reference.related_ids.clear();
                reference.related_for.clear();
                reference.status_label = "live";
                reference.status_live = true;
                index->replace_feed(feed, "live");
            }
            }
            ASSERT_EQ(indexed, reference) << "seed " << seed << " step " << step << " update " << what;
            auto video_id = walk.video_id();
            auto const* expected_video = reference.video(video_id);
            auto const* found_video = index->video(video_id);
            ASSERT_EQ(found_video ? found_video - indexed.videos.data() : -1, expected_video ? expected_video - reference.videos.data() : -1);
            auto channel_id = walk.channel_id();
            auto const* expected_channel = reference.channel(channel_id);
            auto const* found_channel = index->channel(channel_id);
            ASSERT_EQ(found_channel ? found_channel - indexed.channels.data() : -1,
                expected_channel ? expected_channel - reference.channels.data() : -1);
        }
    }
}

// Ids a service computed to share one hash under std::hash<std::string_view>: the index of
// videos or creators places them as it places any ids, each a step or two from where its hash
// points (one shared probe run would step over 200 million slots here), and finds each, and a
// repeat among them, as the model does.
TEST(ModelIndex, IdsSharingTheStandardHashStayCheapToIndex)
{
    auto const ids = vexa::testing::colliding_keys(20'000);
    std::vector<Video> videos;
    std::vector<Channel> channels;
    for (auto const& id : ids) {
        videos.emplace_back().id = id;
        channels.emplace_back().id = id;
    }
    PositionIndex<Video> video_index(videos);
    PositionIndex<Channel> channel_index(channels);
    EXPECT_LT(video_index.probes(), 2 * ids.size());
    EXPECT_LT(channel_index.probes(), 2 * ids.size());
    for (size_t position = 0; position < ids.size(); position += 997) {
        EXPECT_EQ(video_index.find(ids[position]), position);
        EXPECT_EQ(channel_index.find(ids[position]), position);
    }
    EXPECT_FALSE(video_index.ids_repeat());
    videos.emplace_back().id = ids[4'321];
    EXPECT_FALSE(video_index.add(videos.size() - 1));
    EXPECT_TRUE(video_index.ids_repeat());
    EXPECT_EQ(video_index.find(ids[4'321]), 4'321u);
}

// Creators' names a service computed to share one hash under std::hash<std::string_view>, as
// normalizing leaves them, far past any real count: they are filed by name like any others, and
// two creators of one name still share an avatar. Filed in one bucket, the names alone visit 20
// billion entries, past the test's time-out.
TEST(ModelIndex, NamesSharingTheStandardHashStayCheapToFile)
{
    auto const names = vexa::testing::colliding_keys(200'000, "creator:", vexa::testing::name_alphabet);
    ASSERT_EQ(normalized_name(names[7]), names[7]);
    auto model = VexaModel::empty();
    for (size_t i = 0; i < names.size(); ++i) {
        auto& channel = model.channels.emplace_back();
        channel.id = fmt::format("UC{}", i);
        channel.name = names[i];
    }
    model.channels[150'000].name = names[7];
    model.channels[150'000].avatar_url = "https://a/7";
    ModelIndex index(model);
    index.share_avatars_by_name();
    EXPECT_EQ(model.channels[7].avatar_url, "https://a/7");
    EXPECT_EQ(model.channels[8].avatar_url, "");
}

// The fast path for plain ASCII names gives what the general path gives, for every byte.
TEST(NormalizedName, AsciiNamesNormalizeAsTheGeneralPathDoes)
{
    for (int byte = 0; byte < 0x80; ++byte) {
        std::string c(1, static_cast<char>(byte));
        for (auto const& name : { c, c + "Ab" + c, "  X" + c + "y \t", c + c + " Q " + c }) {
            EXPECT_EQ(normalized_name(name), text::lowercase(text::trim(name))) << "byte " << byte;
        }
    }
}

}
