/*
 * Tests for vexa::history_owner_id_in, each in a private base directory whose owner file sits at
 * kaso/vexa/history-owner. The fixture clears USER, USERNAME and HOSTNAME before each test so the
 * environment fallback starts from nothing, and puts back the ones that were set on tear-down. The
 * tests write, damage or replace the owner file, then check the owner returned, what is left on
 * disk, what was moved aside and what was logged. Forked children race six starts over one damaged
 * file, and injected read failures check that an unreadable file is left untouched.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include "src/history/HistoryOwner.h"
#include "tests/LogCapture.h"
#include "tests/history/Support.h"

namespace {

class HistoryOwner : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the name keeps test processes running at once apart, and remove_all
        // drops anything a previous run with the same id left behind.
        m_base = std::filesystem::temp_directory_path() / ("vexa-owner-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_base);
        // Each variable that was set is saved for TearDown and then unset, so the fallback hashes
        // below are built only from what each test sets.
        for (auto const* name : { "USER", "USERNAME", "HOSTNAME" }) {
            if (char const* value = std::getenv(name))
                m_saved.emplace_back(name, value);
            ::unsetenv(name);
        }
    }
    void TearDown() override
    {
        // Owner permissions are added to the base first so that remove_all can get into it,
        // whatever a test did to the base's mode.
        std::filesystem::permissions(m_base, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        std::filesystem::remove_all(m_base);
        for (auto const& [name, value] : m_saved)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::filesystem::path owner_file() const { return m_base / "kaso" / "vexa" / "history-owner"; }
    void write_owner(std::string const& text)
    {
        std::filesystem::create_directories(owner_file().parent_path());
        // The stream is a temporary that is closed at the end of the statement, so the file is
        // complete before the next resolve reads it.
        std::ofstream(owner_file(), std::ios::binary) << text;
    }
    std::string read_owner() const { return read_text(owner_file()); }
    static std::string read_text(std::filesystem::path const& path)
    {
        std::ifstream file(path, std::ios::binary);
        // Reads the file byte for byte; a missing file gives an empty string.
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    // The owner files moved aside ("history-owner.damaged-<unix ms>"), in name order.
    std::vector<std::filesystem::path> kept_aside() const
    {
        std::vector<std::filesystem::path> out;
        // Only entries named with the kept-aside prefix count, so the new owner file and the lock
        // file are not counted.
        for (auto const& entry : std::filesystem::directory_iterator(owner_file().parent_path()))
            if (entry.path().filename().string().starts_with("history-owner.damaged-"))
                out.push_back(entry.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Every name in the owner file's folder but the lock file's.
    std::vector<std::string> names_beside_owner() const
    {
        std::vector<std::string> out;
        // The lock file is skipped, so these checks see only the owner file and anything made
        // beside it, such as a temporary or a kept-aside copy.
        for (auto const& entry : std::filesystem::directory_iterator(owner_file().parent_path()))
            if (entry.path().filename() != "history-owner.lock")
                out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // A base directory where nothing can be created: a regular file stands where the
    // directory would go.
    std::filesystem::path unwritable_base()
    {
        std::filesystem::create_directories(m_base);
        // A regular file named kaso makes creating kaso/vexa fail, so no owner file can be written
        // and the resolver must use the environment.
        std::ofstream(m_base / "kaso") << "not a directory";
        return m_base;
    }

    std::filesystem::path m_base;
    std::vector<std::pair<std::string, std::string>> m_saved;
};

using vexa::testing::owner_read_failures;

// The owner resolved under `base`; a text no owner has when the owner file could not be read.
std::string owner_in(std::optional<std::filesystem::path> const& base) { return vexa::history_owner_id_in(base).value_or("(unreadable)"); }

bool is_new_owner(std::string const& owner)
{
    // A new owner is "user:" plus 32 characters, 37 in all.
    if (owner.size() != 5 + 32 || !owner.starts_with("user:"))
        return false;
    // Searching from index 5 checks that every character after the prefix is a lowercase hex
    // digit.
    return owner.find_first_not_of("0123456789abcdef", 5) == std::string::npos;
}

}

TEST_F(HistoryOwner, FirstUseWritesAnOwnerFileThatLaterCallsRead)
{
    auto first = owner_in(m_base);
    EXPECT_TRUE(is_new_owner(first)) << first;
    EXPECT_EQ(read_owner(), first);
    EXPECT_EQ(owner_in(m_base), first);
    // Index 5 + 12 is the thirteenth hex digit, where a UUID written without dashes keeps its
    // version nibble.
    EXPECT_EQ(first[5 + 12], '4'); // a version-4 UUID
}

TEST_F(HistoryOwner, OwnerFileContents)
{
    struct Case {
        std::string content;
        bool kept;
    };
    std::vector<Case> cases = {
        { "user:abc\n", true },  // taken whole, line break included
        { "user:x", true },
        { "user:", false },      // too short
        { "owner:abc", false },  // wrong prefix
        { "user:\xff\xfe", false }, // not UTF-8
        { "", false },
    };
    for (auto const& c : cases) {
        // Each case starts from an empty base, so a file kept aside by an earlier case cannot be
        // counted here.
        std::filesystem::remove_all(m_base);
        write_owner(c.content);
        vexa::testing::LogCapture log("vexa::history_store");
        auto owner = owner_in(m_base);
        if (c.kept) {
            // Accepted content comes back exactly as written, trailing newline and all.
            EXPECT_EQ(owner, c.content);
            EXPECT_TRUE(kept_aside().empty());
            continue;
        }
        // A file that cannot be used is never overwritten: it is kept aside, untouched, with a
        // warning that names both paths, and a new owner file takes its place.
        EXPECT_TRUE(is_new_owner(owner)) << owner;
        EXPECT_EQ(read_owner(), owner);
        auto aside = kept_aside();
        ASSERT_EQ(aside.size(), 1u) << c.content;
        EXPECT_EQ(read_text(aside[0]), c.content);
        auto text = log.text();
        EXPECT_NE(text.find(fmt::format("warning history owner file could not be used and was kept aside path=\"{}\" kept_as=\"{}\"",
                      owner_file().string(), aside[0].string())),
            std::string::npos)
            << text;
        // The second resolve reads the new file, so nothing more is kept aside and the count stays
        // at one.
        EXPECT_EQ(owner_in(m_base), owner);
        EXPECT_EQ(kept_aside().size(), 1u);
    }
}

TEST_F(HistoryOwner, EnvironmentFallbackWhenNoFileCanBeWritten)
{
    auto base = unwritable_base();
    ::setenv("USER", "alice", 1);
    // The fallback is "user:" plus 16 hex digits of fnv1a_64 over "USER@HOSTNAME"; with HOSTNAME
    // unset, the part after the @ is empty.
    EXPECT_EQ(owner_in(base), fmt::format("user:{:016x}", vexa::fnv1a_64("alice@")));
    ::setenv("HOSTNAME", "box", 1);
    EXPECT_EQ(owner_in(base), fmt::format("user:{:016x}", vexa::fnv1a_64("alice@box")));

    ::unsetenv("USER");
    ::setenv("USERNAME", "bob", 1);
    EXPECT_EQ(owner_in(base), fmt::format("user:{:016x}", vexa::fnv1a_64("bob@box")));
    ::setenv("USER", "", 1); // set but empty: USERNAME is not consulted
    EXPECT_EQ(owner_in(base), fmt::format("user:{:016x}", vexa::fnv1a_64("@box")));

    ::unsetenv("USER");
    ::unsetenv("USERNAME");
    ::unsetenv("HOSTNAME");
    // With no variable set there is nothing to hash and nothing could be stored, so each call
    // gives a new random owner and two calls differ.
    auto a = owner_in(base);
    auto b = owner_in(base);
    EXPECT_TRUE(is_new_owner(a));
    EXPECT_TRUE(is_new_owner(b));
    EXPECT_NE(a, b);
}

TEST(Fnv1a, PublishedValues)
{
    EXPECT_EQ(vexa::fnv1a_64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(vexa::fnv1a_64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(vexa::fnv1a_64("foobar"), 0x85944171f73967e8ull);
}

TEST_F(HistoryOwner, UnusableEntriesAreKeptAsideWhateverTheyAre)
{
    // The target holds acceptable content, so the link case shows that the resolver never takes an
    // owner through a link: the owner is new and the target is unchanged.
    auto target = m_base / "elsewhere";
    struct Case {
        char const* name;
        std::function<void(std::filesystem::path const&)> make;
        std::function<void(std::filesystem::path const&)> check_aside; // the entry kept aside is the one made
    };
    auto is_link_to = [&](std::filesystem::path const& to) {
        return [to](std::filesystem::path const& aside) {
            ASSERT_TRUE(std::filesystem::is_symlink(aside));
            EXPECT_EQ(std::filesystem::read_symlink(aside), to);
        };
    };
    std::vector<Case> cases = {
        { "link to an acceptable file (never followed)", [&](auto const& path) { std::filesystem::create_symlink(target, path); },
            is_link_to(target) },
        { "dangling link", [&](auto const& path) { std::filesystem::create_symlink(m_base / "nowhere", path); }, is_link_to(m_base / "nowhere") },
        { "FIFO (must not block)", [](auto const& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
            [](auto const& aside) { EXPECT_EQ(std::filesystem::symlink_status(aside).type(), std::filesystem::file_type::fifo); } },
        { "over 4 KiB", [](auto const& path) { std::ofstream(path, std::ios::binary) << "user:" << std::string(4092, 'a'); },
            [](auto const& aside) { EXPECT_EQ(std::filesystem::file_size(aside), 4097u); } },
        { "directory", [](auto const& path) { std::filesystem::create_directories(path / "inside"); },
            [](auto const& aside) { EXPECT_TRUE(std::filesystem::is_directory(aside / "inside")); } },
    };
    for (auto const& c : cases) {
        std::filesystem::remove_all(m_base);
        std::filesystem::create_directories(owner_file().parent_path());
        std::ofstream(target, std::ios::binary) << "user:planted";
        c.make(owner_file());
        auto owner = owner_in(m_base);
        EXPECT_TRUE(is_new_owner(owner)) << c.name << ": " << owner;
        // Whatever stood at the path before, a regular owner file stands there afterwards.
        EXPECT_EQ(std::filesystem::symlink_status(owner_file()).type(), std::filesystem::file_type::regular) << c.name;
        EXPECT_EQ(read_owner(), owner) << c.name;
        auto aside = kept_aside();
        ASSERT_EQ(aside.size(), 1u) << c.name;
        c.check_aside(aside[0]);
        EXPECT_EQ(read_text(target), "user:planted") << c.name;
    }
    // Exactly 4 KiB is still acceptable.
    std::filesystem::remove_all(m_base);
    // Five prefix bytes plus 4091 make exactly 4096 bytes, which is still taken whole.
    auto largest = "user:" + std::string(4096 - 5, 'b');
    write_owner(largest);
    EXPECT_EQ(owner_in(m_base), largest);
}

TEST_F(HistoryOwner, NewOwnerFileHasOwnerOnlyModeAndNoTemporaryLeftBehind)
{
    auto owner = owner_in(m_base);
    struct stat status {};
    ASSERT_EQ(::stat(owner_file().c_str(), &status), 0);
    // Only the owner's read and write bits are set, with nothing for group or other.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(names_beside_owner(), std::vector<std::string> { "history-owner" });
    // "nope" lacks the prefix, so it is kept aside and replaced by a new owner.
    write_owner("nope");
    auto replaced = owner_in(m_base);
    EXPECT_NE(replaced, owner);
    auto names = names_beside_owner();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "history-owner");
    EXPECT_TRUE(names[1].starts_with("history-owner.damaged-")) << names[1];
}

TEST_F(HistoryOwner, StartsRacingOverADamagedFileEndWithOneOwner)
{
    for (int run = 0; run < 5; ++run) {
        std::filesystem::remove_all(m_base);
        write_owner("xser:damaged");
        // start works as a gate: every child blocks reading it until all write ends are closed.
        // ids collects one owner line from each child.
        int start[2], ids[2];
        ASSERT_EQ(::pipe(start), 0);
        ASSERT_EQ(::pipe(ids), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < 6; ++i) {
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(start[1]);
                ::close(ids[0]);
                char go = 0;
                // The loop ends only at end of file. Each child closes its own copy of start[1]
                // first; without that the read would never see the end.
                while (::read(start[0], &go, 1) > 0) { }
                auto owner = owner_in(m_base) + "\n";
                ::_exit(::write(ids[1], owner.data(), owner.size()) == static_cast<ssize_t>(owner.size()) ? 0 : 1);
            }
            children.push_back(child);
        }
        ::close(start[0]);
        ::close(start[1]);
        ::close(ids[1]);
        // The children are reaped before ids is read. Six lines of 38 bytes make 228, under the
        // 512-byte PIPE_BUF minimum, so no write blocks and no two lines interleave.
        for (auto child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        std::string all;
        char buffer[512];
        for (ssize_t got; (got = ::read(ids[0], buffer, sizeof buffer)) > 0;)
            all.append(buffer, static_cast<size_t>(got));
        ::close(ids[0]);

        auto owner = read_owner();
        EXPECT_TRUE(is_new_owner(owner)) << owner;
        std::string expected;
        for (int i = 0; i < 6; ++i)
            expected += owner + "\n";
        // All six starts must agree on one owner, and exactly one kept-aside copy must hold the
        // damaged text.
        EXPECT_EQ(all, expected) << "run " << run;
        auto aside = kept_aside();
        ASSERT_EQ(aside.size(), 1u) << "run " << run;
        EXPECT_EQ(read_text(aside[0]), "xser:damaged");
    }
}

// Without a data directory the file lives under the temporary directory, but only in kaso and
// kaso/vexa directories the user owns and nobody else can write into.
TEST_F(HistoryOwner, TemporaryDirectoryIsUsedOnlyWhenPrivate)
{
    std::filesystem::create_directories(m_base);
    char const* saved = std::getenv("TMPDIR");
    std::string saved_value = saved ? saved : "";
    ::setenv("TMPDIR", m_base.c_str(), 1);
    ::setenv("USER", "dave", 1);
    auto fallback = fmt::format("user:{:016x}", vexa::fnv1a_64("dave@"));

    auto first = owner_in(std::nullopt);
    EXPECT_TRUE(is_new_owner(first)) << first;
    EXPECT_EQ(read_owner(), first);
    struct stat status {};
    ASSERT_EQ(::stat((m_base / "kaso").c_str(), &status), 0);
    // Neither group nor other has any permission on the kaso directory that was created.
    EXPECT_EQ(status.st_mode & 0077, 0u);

    struct Case {
        char const* directory;
        mode_t mode;
    };
    // 0777 is writable by everyone, 0720 by the group and 0702 by others; each makes the directory
    // not private, so the "dave@" fallback is expected. The mode goes back to 0700 after each
    // case.
    for (auto c : { Case { "kaso", 0777 }, Case { "kaso/vexa", 0777 }, Case { "kaso", 0720 }, Case { "kaso/vexa", 0702 } }) {
        ASSERT_EQ(::chmod((m_base / c.directory).c_str(), c.mode), 0);
        EXPECT_EQ(owner_in(std::nullopt), fallback) << c.directory << " mode " << std::oct << c.mode;
        ASSERT_EQ(::chmod((m_base / c.directory).c_str(), 0700), 0);
    }
    // chown needs root; 65534 is used here as a user other than the test's.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((m_base / "kaso").c_str(), 65534, 65534), 0);
        EXPECT_EQ(owner_in(std::nullopt), fallback) << "kaso owned by another user";
        ASSERT_EQ(::chown((m_base / "kaso").c_str(), 0, 0), 0);
    }
    // A link standing for kaso is not a private directory either.
    std::filesystem::rename(m_base / "kaso", m_base / "real-kaso");
    std::filesystem::create_directory_symlink(m_base / "real-kaso", m_base / "kaso");
    EXPECT_EQ(owner_in(std::nullopt), fallback);
    std::filesystem::remove(m_base / "kaso");
    std::filesystem::rename(m_base / "real-kaso", m_base / "kaso");
    // Once the real directory is back under its own name, the owner written at the start is read
    // again.
    EXPECT_EQ(owner_in(std::nullopt), first);

    // TMPDIR is put back here, since TearDown restores only USER, USERNAME and HOSTNAME.
    if (saved)
        ::setenv("TMPDIR", saved_value.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

// An owner file that is there but cannot be read (a failing disk, no descriptor left, or a
// permission that root would pass) tells nothing about its content: it is left exactly as it is,
// nothing is made beside it, and the caller learns why instead of an owner that is not the file's.
TEST_F(HistoryOwner, AnOwnerFileThatCannotBeReadIsLeftAsItIs)
{
    auto owner = owner_in(m_base);
    ASSERT_TRUE(is_new_owner(owner)) << owner;
    struct stat made {};
    // The inode is recorded so the loop can show that the file was never replaced, not even by a
    // rename of equal content.
    ASSERT_EQ(::lstat(owner_file().c_str(), &made), 0);
    for (auto failure : owner_read_failures) {
        SCOPED_TRACE(failure.describe());
        vexa::testing::LogCapture log("vexa::history_store");
        auto resolved = vexa::history_owner_id_in(m_base, failure.calls());
        // If a value comes back, the streamed *resolved prints the owner that was wrongly
        // returned.
        ASSERT_FALSE(resolved) << *resolved;
        EXPECT_EQ(resolved.error().path, owner_file());
        // The error text must be the failure's strerror message followed by its number, for
        // example "Permission denied (os error 13)".
        EXPECT_EQ(resolved.error().error, fmt::format("{} (os error {})", std::strerror(failure.number), failure.number));

        EXPECT_EQ(read_owner(), owner);
        struct stat now {};
        ASSERT_EQ(::lstat(owner_file().c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, made.st_ino);
        // Only the owner file remains: no temporary and no kept-aside copy was made.
        EXPECT_EQ(names_beside_owner(), std::vector<std::string> { "history-owner" });
        EXPECT_NE(log.text().find(fmt::format("warning history owner file could not be read; it and the history files are left as they are "
                                              "path=\"{}\" error=\"{}\"",
                      owner_file().string(), resolved.error().error)),
            std::string::npos)
            << log.text();
    }
    // The next start that reads it carries on with the same owner.
    EXPECT_EQ(owner_in(m_base), owner);
}

// Starts take turns over an unusable owner file under its lock; the one that finds it unreadable
// there (another start may have just put a new one in place) leaves it too.
TEST_F(HistoryOwner, AnOwnerFileThatCannotBeReadUnderTheLockIsLeftAsItIs)
{
    for (auto failure : owner_read_failures) {
        SCOPED_TRACE(failure.describe());
        std::filesystem::remove_all(m_base);
        write_owner("xser:damaged");
        // The first read refuses the content; the one under the lock fails.
        auto resolved = vexa::history_owner_id_in(m_base, failure.calls(2));
        ASSERT_FALSE(resolved) << *resolved;
        // The damaged text is still in place and nothing was moved aside, because the read under
        // the lock failed.
        EXPECT_EQ(read_owner(), "xser:damaged");
        EXPECT_EQ(names_beside_owner(), std::vector<std::string> { "history-owner" });
    }
    // Read whole, the file is damaged: it is kept aside as ever.
    auto owner = owner_in(m_base);
    EXPECT_TRUE(is_new_owner(owner)) << owner;
    ASSERT_EQ(kept_aside().size(), 1u);
    EXPECT_EQ(read_text(kept_aside()[0]), "xser:damaged");
}
