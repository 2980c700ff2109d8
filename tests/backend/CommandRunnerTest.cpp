/*
 * Tests run_command, which runs a program by name with an argument vector under the output limit
 * and timeout in CommandLimits, and returns either the collected standard output, standard error
 * and exit status or an error whose kind is Refused or Failed. The first group checks stream
 * capture, literal arguments, empty input, start failures, refused names, the output cap, the
 * timeout killing the whole process group, and how a signal is reported. The second group reads
 * /proc to check that processes left behind by a finished run, or still running when
 * end_running_commands is called, are gone. The time bounds sit far below the programs' 30 or 60 s
 * sleeps.
 */
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "kaso/platform/CommandRunner.h"

namespace {

using kaso::platform::CommandErrorKind;
using kaso::platform::CommandLimits;
using kaso::platform::run_command;
using namespace std::chrono_literals;

// Defaults of 1 MiB and 5 s, so each test sets only the limit it checks.
CommandLimits limits(size_t output_limit = 1 << 20, std::chrono::milliseconds timeout = 5s)
{
    CommandLimits result;
    result.output_limit = output_limit;
    result.timeout = timeout;
    return result;
}

TEST(CommandRunner, CollectsBothStreamsAndTheExitStatus)
{
    // Neither printf writes a newline, so the comparisons are exact; a nonzero exit is a result,
    // not an error.
    auto ran = run_command("sh", { "-c", "printf out; printf err >&2; exit 3" }, limits());
    ASSERT_TRUE(ran.has_value()) << ran.error().message;
    EXPECT_EQ(ran->standard_output, "out");
    EXPECT_EQ(ran->standard_error, "err");
    EXPECT_EQ(ran->exit_status, 3);
}

TEST(CommandRunner, PassesArgumentsWithoutAShell)
{
    // printf reuses its format for each argument, so each argument is shown between bars; the
    // output proves "a b" was not split, $HOME and * were not expanded, and ";" did not start a
    // second command.
    auto ran = run_command("printf", { "%s|", "a b", "$HOME", "*", "; echo hacked" }, limits());
    ASSERT_TRUE(ran.has_value()) << ran.error().message;
    EXPECT_EQ(ran->standard_output, "a b|$HOME|*|; echo hacked|");
}

TEST(CommandRunner, StandardInputIsEmpty)
{
    // cat stops only at end of input: if its input were left open, it would run until the 2 s
    // timeout and the run would fail.
    auto ran = run_command("cat", {}, limits(1 << 20, 2s));
    ASSERT_TRUE(ran.has_value()) << ran.error().message;
    EXPECT_EQ(ran->standard_output, "");
    EXPECT_EQ(ran->exit_status, 0);
}

TEST(CommandRunner, AMissingProgramFailsToStart)
{
    // A program that cannot be found is a Failed error, not an exit status, and the message names
    // it.
    auto ran = run_command("vexa-no-such-program-here", {}, limits());
    ASSERT_FALSE(ran.has_value());
    EXPECT_EQ(ran.error().kind, CommandErrorKind::Failed);
    EXPECT_NE(ran.error().message.find("cannot start vexa-no-such-program-here"), std::string::npos) << ran.error().message;
}

TEST(CommandRunner, RefusesUnusableNamesAndArguments)
{
    // The string lengths are given explicitly so the embedded NUL is kept; an empty name or a name
    // or argument holding a NUL is Refused before anything runs.
    EXPECT_EQ(run_command("", {}, limits()).error().kind, CommandErrorKind::Refused);
    EXPECT_EQ(run_command(std::string("sh\0x", 4), {}, limits()).error().kind, CommandErrorKind::Refused);
    EXPECT_EQ(run_command("echo", { std::string("a\0b", 3) }, limits()).error().kind, CommandErrorKind::Refused);
}

TEST(CommandRunner, OutputPastTheLimitKillsTheProgram)
{
    auto started = std::chrono::steady_clock::now();
    // Each line is 21 bytes, so the 4096-byte limit is passed after about 196 lines; finishing
    // within 5 s of a 10 s timeout shows the output limit, not the timeout, ended the run.
    auto ran = run_command("sh", { "-c", "while :; do echo yyyyyyyyyyyyyyyyyyyy; done" }, limits(4096, 10s));
    ASSERT_FALSE(ran.has_value());
    EXPECT_EQ(ran.error().kind, CommandErrorKind::Failed);
    EXPECT_NE(ran.error().message.find("more than 4096 bytes"), std::string::npos) << ran.error().message;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(CommandRunner, TheTimeOutKillsTheWholeProcessGroup)
{
    // The shell's child keeps the output pipe open; only killing the group ends the run.
    auto started = std::chrono::steady_clock::now();
    auto ran = run_command("sh", { "-c", "sleep 30 & wait" }, limits(1 << 20, 300ms));
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(ran.has_value());
    EXPECT_NE(ran.error().message.find("timed out after 300 ms"), std::string::npos) << ran.error().message;
    // Left alive, the child would hold the run for its 30 s; the bound is far from both ends.
    EXPECT_LT(took, 15s);
}

TEST(CommandRunner, AProgramThatClosesItsOutputButLingersStillTimesOut)
{
    auto started = std::chrono::steady_clock::now();
    // Closing both outputs gives end of file at once, so the run must keep waiting on the process
    // and its timeout rather than end there.
    auto ran = run_command("sh", { "-c", "exec >&- 2>&-; sleep 30" }, limits(1 << 20, 300ms));
    ASSERT_FALSE(ran.has_value());
    EXPECT_NE(ran.error().message.find("timed out"), std::string::npos) << ran.error().message;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s); // not the program's 30 s
}

TEST(CommandRunner, ASignalEndsWithStatusAbove128)
{
    // The shell sends itself SIGTERM; the run returns a value whose status is 128 plus the signal
    // number, 15 here.
    auto ran = run_command("sh", { "-c", "kill -TERM $$" }, limits());
    ASSERT_TRUE(ran.has_value()) << ran.error().message;
    EXPECT_EQ(ran->exit_status, 128 + 15);
}

}

namespace {

// Whether the process is gone: no longer there, or dead and waiting to be reaped by its new
// parent.
bool process_gone(std::string const& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    // The state letter follows ") " after the parenthesised command name; searching from the last
    // ')' keeps a name containing ')' from shifting it, and a file that cannot be read means the
    // process is already gone.
    auto state = line.substr(line.rfind(')') + 2, 1);
    return state == "Z" || state == "X";
}

bool gone_within(std::string const& pid, std::chrono::milliseconds wait)
{
    // Polls every 5 ms and returns false once the deadline passes with the process still there.
    auto const deadline = std::chrono::steady_clock::now() + wait;
    while (!process_gone(pid)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A program that ends leaving a process of its group behind takes it along.
TEST(CommandRunner, WhatAFinishedProgramLeftRunningIsKilled)
{
    // The sleep's output goes to /dev/null so it does not keep the pipe open, letting the run end
    // as soon as the shell exits; echo $! prints the sleep's pid.
    auto ran = run_command("sh", { "-c", "sleep 30 >/dev/null 2>&1 & echo $!" }, limits());
    ASSERT_TRUE(ran.has_value()) << ran.error().message;
    EXPECT_EQ(ran->exit_status, 0);
    auto left = ran->standard_output.substr(0, ran->standard_output.find('\n'));
    ASSERT_FALSE(left.empty());
    EXPECT_TRUE(gone_within(left, 2s)) << "the background sleep " << left << " outlived the run";
}

// The program's end kills every run still going, with what each started, and the runs return.
TEST(CommandRunner, EndingRunningCommandsKillsTheirProcessGroups)
{
    // The pid in the name keeps concurrent test processes apart.
    auto folder = std::filesystem::temp_directory_path() / ("vexa-runner-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<std::thread> runs;
    std::atomic<int> ended { 0 };
    for (int index = 0; index < 3; ++index) {
        auto pid_file = (folder / std::to_string(index)).string();
        runs.emplace_back([&, pid_file] {
            // Each shell writes its sleeper's pid to its own file and then waits; the 60 s timeout
            // leaves end_running_commands as the only thing that can end the run in time.
            auto ran = run_command("sh", { "-c", "sleep 60 & echo $! > " + pid_file + "; wait" }, limits(1 << 20, 60s));
            // A killed run may come back as an error or as a status of 128 plus SIGKILL; either is
            // accepted.
            EXPECT_TRUE(!ran.has_value() || ran->exit_status == 128 + SIGKILL);
            ++ended;
        });
    }
    std::vector<std::string> sleepers;
    auto const deadline = std::chrono::steady_clock::now() + 5s;
    for (int index = 0; index < 3; ++index) {
        std::string pid;
        // The file may exist before the pid is written into it, so an empty read is tried again
        // until the 5 s deadline.
        while (pid.empty() && std::chrono::steady_clock::now() < deadline) {
            std::ifstream(folder / std::to_string(index)) >> pid;
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_FALSE(pid.empty());
        sleepers.push_back(pid);
    }
    auto const started = std::chrono::steady_clock::now();
    kaso::platform::end_running_commands();
    for (auto const& pid : sleepers)
        EXPECT_TRUE(gone_within(pid, 2s)) << pid;
    for (auto& run : runs)
        run.join();
    EXPECT_EQ(ended.load(), 3);
    // The bound is far below the 60 s sleeps and timeouts.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    std::filesystem::remove_all(folder);
}

}
