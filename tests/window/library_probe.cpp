// Prints what a library document file holds, one item a line, in the document's order: the
// shared watch queue's video ids; with --subscriptions the subscribed channel ids; with --likes
// the liked video ids; with --settings each on/off setting the document holds, as its key and
// "true" or "false". The window tests read back with it what the application wrote while it ran.
//   library_probe [--subscriptions | --likes | --settings] FILE
#include <cstdio>
#include <string_view>

#include "kaso/actions/LibraryStore.h"
#include "src/actions/LibraryReader.h"
#include "src/model/Settings.h"

namespace {

void print_lines(std::optional<std::vector<std::string>> const& items)
{
    if (items)
        for (auto const& item : *items)
            std::printf("%s\n", item.c_str());
}

}

int main(int argc, char** argv)
{
    std::string_view const mode = argc == 3 ? argv[1] : "";
    if (argc != 2 && !(mode == "--subscriptions" || mode == "--likes" || mode == "--settings")) {
        std::fprintf(stderr, "usage: library_probe [--subscriptions | --likes | --settings] FILE\n");
        return 2;
    }
    auto store = kaso::actions::LibraryStore::open_at(argv[argc - 1]);
    auto snapshot = vexa::library_snapshot(store.document());
    if (mode == "--subscriptions") {
        print_lines(snapshot.subscriptions);
    } else if (mode == "--likes") {
        print_lines(snapshot.liked);
    } else if (mode == "--settings") {
        for (auto flag : vexa::all_setting_flags)
            if (auto value = snapshot.flags[static_cast<std::size_t>(flag)])
                std::printf("%.*s %s\n", int(vexa::setting_flag_key(flag).size()), vexa::setting_flag_key(flag).data(), *value ? "true" : "false");
    } else {
        print_lines(snapshot.queue);
    }
    return 0;
}
