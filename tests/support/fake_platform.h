// Scripted stand-ins for the platform services, for tests of code that shows message
// boxes, asks for files, plays sounds, reads settings or the clock.
//
//     vc::test::FakePlatform fake; // installs itself; restores the defaults when destroyed
//     fake.messages.answers.push_back(vc::kIdNo);
//     fake.files.answers.push_back("/tmp/x/Data.rsv");
//     ... run the code under test ...
//     EXPECT_EQ(fake.messages.shown, std::vector<std::string>{"Delete?"});
//     EXPECT_TRUE(fake.files.requests[0].save);
//     EXPECT_EQ(fake.sound.waves, std::vector<std::string>{"CAMERA"});
//
// The message and file fakes answer from their scripts in order; once a script runs out,
// message boxes answer with their first button (OK or Yes) and file prompts cancel. The
// services are not thread-safe beyond what the settings store needs: call them from the
// test's thread.
#pragma once

#include "platform/platform.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vc::test {

class FakeMessageBox final : public IMessageBox {
public:
    std::deque<int> answers;         // kIdOk, kIdYes, kIdNo... in the order asked
    std::vector<std::string> shown;  // every text shown, in order
    std::vector<MsgButtons> buttons; // the buttons of each, in the same order

    int Show(std::string_view text, MsgButtons b) override {
        shown.emplace_back(text);
        buttons.push_back(b);
        if (answers.empty())
            return b == MsgButtons::YesNo ? kIdYes : kIdOk;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class FakeFileDialogs final : public IFileDialogs {
public:
    std::deque<std::optional<std::string>> answers; // a path, or std::nullopt to cancel
    std::vector<FileDialogRequest> requests;        // every request, in order

    std::optional<std::string> Ask(const FileDialogRequest& request) override {
        requests.push_back(request);
        if (answers.empty())
            return std::nullopt;
        std::optional<std::string> answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};

class FakeSound final : public ISound {
public:
    std::vector<std::string> waves; // names passed to PlayWave, in order
    int alerts = 0;                 // number of Alert() calls

    void PlayWave(std::string_view name) override { waves.emplace_back(name); }
    void Alert() override { ++alerts; }
};

// In-memory settings that can be told to refuse writes; safe from several threads.
class FakeSettings final : public MemorySettings {
public:
    bool WriteInt(std::string_view section, std::string_view entry, int value) override {
        if (failWrites)
            return false;
        return MemorySettings::WriteInt(section, entry, value);
    }
    std::atomic<bool> failWrites = false; // makes WriteInt refuse, as a read-only store would
};

// A clock that stands still until the test moves it. `local` is what LocalTime returns
// (nullopt simulates a platform without local time).
class FakeClock final : public IClock {
public:
    int64_t now = 1'000'000'000; // 2001-09-09 01:46:40 UTC
    std::optional<std::tm> local = MakeTm(2001, 9, 9, 1, 46, 40);

    int64_t Now() override { return now; }
    std::optional<std::tm> LocalTime() override { return local; }

    static std::tm MakeTm(int year, int month, int day, int hour, int min, int sec) {
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = min;
        t.tm_sec = sec;
        return t;
    }
};

// Owns one of each fake, installs them all on construction and puts the platform's
// defaults back on destruction. Keep it alive for the whole test (a fixture member).
class FakePlatform {
public:
    FakeMessageBox messages;
    FakeFileDialogs files;
    FakeSound sound;
    FakeSettings settings;
    FakeClock clock;

    FakePlatform() { InstallPlatform({&messages, &files, &sound, &settings, &clock}); }
    ~FakePlatform() { ResetPlatform(); }
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;
};

} // namespace vc::test
