/*
 * Builds the one-line log summaries of worker requests and messages. describe(WorkerMessage)
 * visits the variant with one lambda per alternative through the Overloaded helper, and prints the
 * sizes of lists rather than their contents. describe(WorkerRequest) switches on the kind. Every
 * string payload is printed through kaso::debug_text.
 */
#include "src/backend/WorkerMessages.h"

#include <fmt/format.h>

#include "kaso/platform/Error.h"

namespace vexa {

namespace {

// Merges the lambdas' call operators into one visitor. The deduction guide that follows lets
// Overloaded { ... } be written without template arguments.
template<class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};
template<class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

std::string quoted(std::string const& text) { return kaso::debug_text(text); }

// An absent optional prints as the bare word none, which does not go through debug_text.
std::string optional_quoted(std::optional<std::string> const& text) { return text ? quoted(*text) : "none"; }

}

std::string describe(WorkerMessage const& message)
{
    using namespace worker_message;
    // std::visit needs a matching lambda for every alternative, so a message type added to the
    // variant without a case here fails to compile.
    return std::visit(
        Overloaded {
            [](Segments const& m) { return fmt::format("Segments({}, {} segments)", quoted(m.video_id), m.segments.size()); },
            [](Branding const& m) {
                return fmt::format("Branding({}, {}, {})", quoted(m.video_id), optional_quoted(m.title), optional_quoted(m.thumbnail_url));
            },
            [](Dislikes const& m) { return fmt::format("Dislikes({}, {})", quoted(m.video_id), m.count); },
            [](SearchResults const& m) {
                return fmt::format("SearchResults({}, {} videos, {} playlists, {} channels)", quoted(m.query), m.videos.size(),
                    m.playlists.size(), m.channels.size());
            },
            [](PlaylistLoaded const& m) { return fmt::format("PlaylistLoaded({}, {} videos)", quoted(m.playlist.id), m.videos.size()); },
            [](Feed const& m) { return fmt::format("Feed({} videos)", m.videos.size()); },
            [](Related const& m) { return fmt::format("Related({}, {} videos)", quoted(m.video.id), m.related.size()); },
            [](Comments const& m) { return fmt::format("Comments({}, {} comments)", quoted(m.video_id), m.comments.size()); },
            [](ChannelLoaded const& m) { return fmt::format("ChannelLoaded({}, {} uploads)", quoted(m.channel.id), m.uploads.size()); },
            [](Status const& m) { return fmt::format("Status({}, {})", quoted(m.label), m.live); },
            [](Stream const& m) {
                return fmt::format("Stream({}, {}, {}, {})", quoted(m.video_id), quoted(m.url), quoted(m.quality), m.has_audio);
            },
            [](Note const& m) { return fmt::format("Note({})", quoted(m.text)); },
            [](StreamFailed const& m) { return fmt::format("StreamFailed({}, {})", quoted(m.video_id), quoted(m.reason)); },
            [](SearchFailed const& m) { return fmt::format("SearchFailed({}, {})", quoted(m.query), quoted(m.reason)); },
        },
        message);
}

std::string describe(WorkerRequest const& request)
{
    switch (request.kind) {
    // Every kind except Trending carries its id or query in text, which is printed inside the
    // parentheses.
    case WorkerRequest::Kind::Enrich: return "Enrich(" + quoted(request.text) + ")";
    case WorkerRequest::Kind::Search: return "Search(" + quoted(request.text) + ")";
    case WorkerRequest::Kind::Trending: return "Trending";
    case WorkerRequest::Kind::Related: return "Related(" + quoted(request.text) + ")";
    case WorkerRequest::Kind::Channel: return "Channel(" + quoted(request.text) + ")";
    case WorkerRequest::Kind::Playlist: return "Playlist(" + quoted(request.text) + ")";
    case WorkerRequest::Kind::ResolveStream: return "ResolveStream(" + quoted(request.text) + ")";
    }
    // Reached only by a Kind value outside the listed enumerators, which is then reported as
    // Trending.
    return "Trending";
}

}
