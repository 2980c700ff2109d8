/*
 * Tests for the platform layer: quoting text for debug output, bounded and unbounded queues
 * between threads, files replaced atomically and read with a size cap, the folder derived from an
 * application id, lock files beside guarded files with bounded waits, error numbers carried by
 * failures, and home-relative display of paths. The file tests share the AtomicFile fixture, which
 * names a scratch folder per process under the temporary directory and clears it before and after
 * each test; LockFile reuses it. Every thread a test starts is joined before the test ends, and
 * HOME is put back after being changed.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <atomic>
#include <thread>

#include "kaso/platform/AtomicFile.h"
#include "kaso/platform/Error.h"
#include "kaso/platform/FileLock.h"
#include "kaso/platform/Queue.h"
#include "kaso/platform/Xdg.h"
#include "tests/FailingWrites.h"

TEST(DebugText, QuotesAndEscapes)
{
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    // Each case pairs an input with its exact quoted form: quotes around the text, backslash
    // escapes for quote, backslash, newline, tab, return and NUL, braced hex escapes for other
    // control codes, and multi-byte text passed through. The NUL case gives its string_view an
    // explicit length of 8, so the zero byte is part of the input rather than ending it. The last
    // case ends on a lone lead byte, which is expected to be copied through unchanged.
    Case cases[] = {
        { "plain", "\"plain\"" },
        { "", "\"\"" },
        { "say \"hi\"", "\"say \\\"hi\\\"\"" },
        { "C:\\path", "\"C:\\\\path\"" },
        { "line\nbreak\ttab\rreturn", "\"line\\nbreak\\ttab\\rreturn\"" },
        { std::string_view("nul\0byte", 8), "\"nul\\0byte\"" },
        { "\x1b[0m\x7f", "\"\\u{1b}[0m\\u{7f}\"" },
        { "naïve — ok", "\"naïve — ok\"" },
        { "next\u0085line \u009f\u00a0", "\"next\\u{85}line \\u{9f}\u00a0\"" }, // C1 escaped, U+00A0 kept
        { "cut \xC2", "\"cut \xC2\"" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(kaso::debug_text(c.input), c.expected);
}

TEST(Queue, BoundedQueueRefusesWhenFullAndReportsAGoneReceiver)
{
    // Capacity 2: two sends fit, the third is refused as Full without waiting, and receiving one
    // value frees a slot for the next send.
    auto [sender, receiver] = kaso::bounded_queue<int>(2);
    EXPECT_EQ(sender.try_send(1), kaso::SendResult::Sent);
    EXPECT_EQ(sender.try_send(2), kaso::SendResult::Sent);
    EXPECT_EQ(sender.try_send(3), kaso::SendResult::Full);
    // Values come out in the order they went in (1, 2, then 4), and an empty queue gives nullopt
    // instead of waiting.
    EXPECT_EQ(receiver.try_receive(), 1);
    EXPECT_EQ(sender.try_send(4), kaso::SendResult::Sent);
    EXPECT_EQ(receiver.try_receive(), 2);
    EXPECT_EQ(receiver.try_receive(), 4);
    EXPECT_EQ(receiver.try_receive(), std::nullopt);
    { auto gone = std::move(receiver); }
    // The receiver was moved into a value scoped to the braces above, so it is destroyed there.
    // The sender now gets Closed instead of Sent or Full.
    EXPECT_EQ(sender.try_send(5), kaso::SendResult::Closed);
    EXPECT_TRUE(sender.is_closed());
}

TEST(Queue, ReceiverSeesTheEndOnceEverySenderIsGoneAndTheQueueDrained)
{
    auto [sender, receiver] = kaso::unbounded_queue<std::string>();
    // The worker owns a copy of the sender. Assigning an empty Sender to the original drops the
    // test's own end, so the queue stays open only for as long as the worker runs.
    auto copy = sender;
    std::thread worker([s = std::move(copy)]() mutable {
        for (int i = 0; i < 100; ++i)
            s.try_send(std::to_string(i));
    });
    sender = kaso::Sender<std::string> {};
    int received = 0;
    // The loop relies on receive waiting for values the worker has not sent yet. receive returns
    // an empty optional only once every sender is gone and the queue is drained, so the loop ends
    // after exactly 100 values in sending order.
    while (auto value = receiver.receive())
        EXPECT_EQ(*value, std::to_string(received++));
    worker.join();
    EXPECT_EQ(received, 100);
    EXPECT_TRUE(receiver.is_disconnected());
}

TEST(Queue, BlockingSendWaitsForRoomAndEndsWithTheReceiver)
{
    auto [sender, receiver] = kaso::bounded_queue<int>(1);
    ASSERT_EQ(sender.send(1), kaso::SendResult::Sent);
    std::atomic<bool> second_sent { false };
    // The producer takes its own copy of the sender. The first send already filled the only slot,
    // so its send of 2 has to wait until the test receives 1.
    std::thread producer([&, s = sender]() mutable {
        EXPECT_EQ(s.send(2), kaso::SendResult::Sent);
        second_sent = true;
        EXPECT_EQ(s.send(3), kaso::SendResult::Closed); // waits, then the receiver goes away
    });
    // The sleep gives the producer time to reach its send of 2, which must still be waiting when
    // checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(second_sent); // the queue is full: the producer waits
    EXPECT_EQ(receiver.receive(), 1);
    // Once 2 has gone in, the queue is full again, so the send of 3 can only end when the receiver
    // goes away. Destroying the receiver must wake it with Closed, or the join would hang.
    while (!second_sent)
        std::this_thread::yield();
    { auto gone = std::move(receiver); }
    producer.join();
}

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the name keeps separate test processes apart, and the removal clears
        // what an earlier run with the same id left. The folder is not created here: tests that
        // need it create it, and one relies on the write making the parents.
        m_dir = std::filesystem::temp_directory_path() / ("kaso-atomic-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
};

TEST_F(AtomicFile, CreatesParentsSetsModesAndReplacesWhole)
{
    auto path = m_dir / "a" / "b" / "file.bin";
    std::string first = "first version, longer than the second";
    // The first write has to create m_dir/a/b on the way. The second, shorter content must replace
    // the file whole, so reading it back gives exactly "second" with no tail of the first.
    ASSERT_TRUE(kaso::platform::write_file_atomically(path, std::as_bytes(std::span(first)), 0600));
    std::string second = "second";
    ASSERT_TRUE(kaso::platform::write_file_atomically(path, std::as_bytes(std::span(second)), 0600));

    auto read = kaso::platform::read_file_bounded(path, 1024);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(read->data()), read->size()), "second");

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The file gets the mode passed to the write, 0600, and the folder the write created is
    // expected to be 0700.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((m_dir / "a").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // No temporary is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

TEST_F(AtomicFile, FailureLeavesTheOldFileAndNoTemporary)
{
    std::filesystem::create_directories(m_dir);
    auto path = m_dir / "target";
    std::filesystem::create_directory(path); // a directory cannot be replaced by a file
    std::string bytes = "x";
    auto result = kaso::platform::write_file_atomically(path, std::as_bytes(std::span(bytes)));
    ASSERT_FALSE(result);
    // The error names the replace step. The directory is untouched, and the scratch folder still
    // holds only that directory, so no temporary was left behind.
    EXPECT_NE(result.error().message.find("cannot replace"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 1);
}

TEST_F(AtomicFile, SweepRemovesOnlyTheTemporariesOfItsTarget)
{
    std::filesystem::create_directories(m_dir);
    auto path = m_dir / "h.automerge";
    std::string bytes = "kept";
    ASSERT_TRUE(kaso::platform::write_file_atomically(path, std::as_bytes(std::span(bytes)), 0600));
    struct Case {
        char const* name;
        bool removed;
    };
    // A temporary of h.automerge is the target name, a dot, exactly 16 lower-case hex digits and
    // ".tmp". Each near miss below differs in one part (case, digit count, a non-hex digit, the
    // suffix, the target or a missing dot) and must survive the sweep.
    Case const cases[] = {
        { "h.automerge.0123456789abcdef.tmp", true },
        { "h.automerge.ffffffffffffffff.tmp", true },
        { "h.automerge.0123456789ABCDEF.tmp", false }, // upper case is never written
        { "h.automerge.0123456789abcde.tmp", false },  // 15 digits
        { "h.automerge.0123456789abcdef0.tmp", false }, // 17 digits
        { "h.automerge.0123456789abcdeg.tmp", false },
        { "h.automerge.0123456789abcdef.tm", false },
        { "h.automerge.lock", false },
        { "x.automerge.0123456789abcdef.tmp", false }, // another target's
        { "h.automerge0123456789abcdef.tmp", false },
    };
    for (auto const& c : cases)
        std::ofstream(m_dir / c.name) << "left";
    kaso::platform::remove_atomic_write_temporaries(path);
    for (auto const& c : cases)
        EXPECT_EQ(!std::filesystem::exists(m_dir / c.name), c.removed) << c.name;
    // The target itself stays.
    auto read = kaso::platform::read_file_bounded(path, 1024);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), bytes.size());
}

TEST_F(AtomicFile, BoundedReadRefusesLargerFiles)
{
    std::filesystem::create_directories(m_dir);
    auto path = m_dir / "big";
    std::ofstream(path) << std::string(100, 'x');
    // The limit is inclusive: a 100-byte file is read with a limit of 100 and refused at 99, and
    // the message names the limit.
    EXPECT_TRUE(kaso::platform::read_file_bounded(path, 100));
    auto refused = kaso::platform::read_file_bounded(path, 99);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("exceeds 99 bytes"), std::string::npos);
}

TEST(ApplicationFolder, LabelsAfterTheFirstNameTheFolders)
{
    struct Case {
        char const* id;
        char const* folder; // nullptr: refused
    };
    // An id needs at least two dot-separated labels; the first is dropped and the rest become
    // nested folders. Empty labels, a single label, slashes, spaces and a trailing newline are
    // refused with a message that starts "application id: ".
    Case const cases[] = {
        { "io.kaso.vexa", "kaso/vexa" },
        { "org.example.app.beta", "example/app/beta" },
        { "io.my-app_2", "my-app_2" },
        { "vexa", nullptr },
        { "", nullptr },
        { "io..vexa", nullptr },
        { "io.kaso.", nullptr },
        { ".kaso.vexa", nullptr },
        { "io.kaso/../etc.vexa", nullptr },
        { "io.kaso.v exa", nullptr },
        { "io.kaso.vexa\n", nullptr },
    };
    for (auto const& c : cases) {
        auto folder = kaso::platform::application_folder(c.id);
        if (c.folder) {
            ASSERT_TRUE(folder) << c.id << ": " << folder.error().message;
            EXPECT_EQ(folder->generic_string(), c.folder) << c.id;
        } else {
            ASSERT_FALSE(folder) << c.id << " gave " << folder->generic_string();
            EXPECT_TRUE(folder.error().message.starts_with("application id: ")) << folder.error().message;
        }
    }
}

// The lock beside a file that is replaced atomically, in the same scratch folder.
class LockFile : public AtomicFile { };

TEST_F(LockFile, WaitsNoLongerThanItIsTold)
{
    auto guarded = m_dir / "nested" / "library.automerge";
    // A zero wait still takes a free lock. The result is an ErrorOr holding an optional lock, so
    // success needs both the outer value and a held lock inside it.
    auto first = kaso::platform::FileLock::take_within(guarded, std::chrono::milliseconds(0));
    ASSERT_TRUE(first && *first) << (first ? "" : first.error().message);
    struct stat info {};
    // The lock file is the guarded path with ".lock" appended, created with mode 0600 inside a
    // folder that did not exist before.
    ASSERT_EQ(::stat((m_dir / "nested" / "library.automerge.lock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((m_dir / "nested").c_str(), &info), 0); // the missing folder, made owner-only
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Held elsewhere: none, once the wait is over.
    for (auto wait : { 0, 30 }) {
        // While the first lock is held, the call itself succeeds but yields an empty optional,
        // both with no wait and after waiting 30 ms.
        auto second = kaso::platform::FileLock::take_within(guarded, std::chrono::milliseconds(wait));
        ASSERT_TRUE(second) << second.error().message;
        EXPECT_FALSE(second->has_value()) << "wait " << wait;
    }
    // Let go while another waits: that one takes it.
    std::thread releaser([&] {
        // The releaser lets go after 30 ms while the main thread waits up to 5 s, so the third
        // take has to succeed as soon as the lock is free.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Resetting the optional destroys the held lock, and that is what releases it.
        first->reset();
    });
    auto third = kaso::platform::FileLock::take_within(guarded, std::chrono::milliseconds(5000));
    releaser.join();
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->has_value());

    // A lock file that is not a regular file is an error, not a lock (nor a wait on a FIFO).
    ASSERT_EQ(::mkfifo((m_dir / "other.lock").c_str(), 0600), 0);
    // The call is given the guarded path and adds ".lock" itself, so it reaches the FIFO made
    // above and must refuse it at once.
    auto refused = kaso::platform::FileLock::take_within(m_dir / "other", std::chrono::milliseconds(0));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("is not a regular file"), std::string::npos) << refused.error().message;
}

// Success or the error, whatever the value.
template<typename T>
kaso::ErrorOr<void> outcome_of(kaso::ErrorOr<T> const& result)
{
    // Drops the value and keeps only success or the error, so results of different types fit the
    // one std::function signature in the cases below.
    if (!result)
        return std::unexpected(result.error());
    return {};
}

// A failure at a system call carries its errno beside the message, which keeps the path for the
// log; a lock still held once the wait ran out carries ETIMEDOUT.
TEST_F(LockFile, FailuresCarryTheirErrorNumber)
{
    std::filesystem::create_directories(m_dir);
    std::string const bytes = "x";
    auto write = [&](std::filesystem::path const& path) { return kaso::platform::write_file_atomically(path, std::as_bytes(std::span(bytes))); };
    struct Case {
        char const* name;
        std::function<kaso::ErrorOr<void>(std::filesystem::path const&)> fail; // given a path in the scratch folder
        int code;
        char const* named; // a part of the path the message names
    };
    Case const cases[] = {
        { "replacing a directory",
            [&](auto const& dir) {
                std::filesystem::create_directory(dir / "target");
                return write(dir / "target");
            },
            EISDIR, "target" },
        { "a file where the folder should be",
            [&](auto const& dir) {
                std::ofstream(dir / "plain") << "a file";
                return write(dir / "plain" / "target");
            },
            ENOTDIR, "plain/target." },
        { "writing past the file size limit",
            [&](auto const& dir) {
                // The FailingWrites value lives only for this case's write, which is expected to
                // fail with EFBIG.
                vexa::testing::FailingWrites failing;
                return write(dir / "limited");
            },
            EFBIG, "limited." },
        { "reading a missing file",
            [](auto const& dir) { return outcome_of(kaso::platform::read_file_bounded(dir / "missing", 10)); },
            ENOENT, "missing" },
        { "a lock file that is a directory",
            [](auto const& dir) {
                std::filesystem::create_directory(dir / "locked.lock");
                return outcome_of(kaso::platform::FileLock::take_within(dir / "locked", std::chrono::milliseconds(0)));
            },
            EISDIR, "locked.lock" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, named by its index in the array, so files made by one
        // case cannot change the outcome of another.
        auto dir = m_dir / std::to_string(&c - cases);
        std::filesystem::create_directories(dir);
        auto failed = c.fail(dir);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().code, c.code) << failed.error().message;
        // Several named parts end in a dot: the message is expected to name a path that goes on
        // past the target's name, as the temporaries do.
        EXPECT_NE(failed.error().message.find(c.named), std::string::npos) << failed.error().message;
    }

    struct Pending {
        uint64_t deadline_ms;
    };
    std::vector<Pending> const pending { { 100 }, { 200 } };
    auto guarded = m_dir / "pending";
    auto held = kaso::platform::FileLock::take_within(guarded, std::chrono::milliseconds(0));
    ASSERT_TRUE(held && *held);
    // The lock is held, and the deadlines are 100 and 200 with the time at 150, so one deadline
    // has passed and one has not. The expected give_up is 1, and the reason keeps the given
    // message with ETIMEDOUT.
    auto look = kaso::platform::look_for_pending(guarded, pending, 150, "held for too long");
    EXPECT_EQ(look.give_up, 1u);
    EXPECT_EQ(look.reason.message, "held for too long");
    EXPECT_EQ(look.reason.code, ETIMEDOUT);
}

TEST(DisplayPath, TheHomeFolderShowsAsATilde)
{
    // HOME is copied to a string because the setenv calls below may change what the returned
    // pointer shows. After the loop it is put back, or removed if it was unset.
    char const* saved = std::getenv("HOME");
    std::string const previous = saved ? saved : "";
    struct Case {
        char const* home;
        char const* path;
        char const* shown;
    };
    // A trailing slash on HOME is ignored, and the home itself shows as "~". Paths that only share
    // a prefix, paths through "..", relative paths and a HOME of "/" are shown unchanged.
    Case const cases[] = {
        { "/home/ann", "/home/ann/.local/share/kaso/vexa", "~/.local/share/kaso/vexa" },
        { "/home/ann/", "/home/ann/data", "~/data" },
        { "/home/ann", "/home/ann", "~" },
        { "/home/ann", "/home/anna/data", "/home/anna/data" }, // only whole folder names count
        { "/home/ann", "/home/ann/../bob/data", "/home/ann/../bob/data" },
        { "/home/ann", "/srv/data", "/srv/data" },
        { "/home/ann", "relative/data", "relative/data" },
        { "/", "/srv/data", "/srv/data" },
    };
    for (auto const& c : cases) {
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(kaso::platform::display_path(c.path), c.shown) << c.home << " " << c.path;
    }
    if (saved)
        ::setenv("HOME", previous.c_str(), 1);
    else
        ::unsetenv("HOME");
}
