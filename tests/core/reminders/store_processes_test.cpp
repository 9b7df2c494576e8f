// Several processes writing one reminders.json at once, as the pet, command lines and a hand
// editor do, and writers killed in the middle of their writes. Each writer acknowledges a
// record only after its write returned; at the end every acknowledged record is in the file,
// once, and the file is whole.
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "core/files/json_file.h"
#include "core/reminders/reminder_store.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace wobblet {
namespace {

using namespace std::chrono;

std::vector<std::string> lines_of(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// How often each text is in the file.
std::map<std::string, int> texts_on_disk(const fs::path& file) {
    std::map<std::string, int> out;
    auto r = read_json_file(file);
    if (r.status == ReadStatus::Ok && r.value.is_array())
        for (const Json& e : r.value)
            if (e.is_object())
                ++out[e.value("text", "")];
    return out;
}

// The copies kept beside the file ("reminders.json.unseen-…", "….unreadable-…").
std::vector<fs::path> copies_beside(const fs::path& file) {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(file.parent_path())) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("reminders.json.unseen-") || name.starts_with("reminders.json.unreadable-"))
            out.push_back(e.path());
    }
    return out;
}

struct Tally {
    int acknowledged = 0, on_disk = 0, beside = 0, lost = 0, doubled = 0;
    std::vector<std::string> missing;
};

// Every acknowledged record: in the file, else in a copy kept beside it, else lost.
Tally tally(const std::vector<fs::path>& ack_files, const fs::path& file) {
    Tally t;
    const auto disk = texts_on_disk(file);
    std::map<std::string, int> kept;
    for (const fs::path& copy : copies_beside(file))
        for (const auto& [text, n] : texts_on_disk(copy))
            kept[text] += n;
    for (const fs::path& acks : ack_files)
        for (const std::string& text : lines_of(acks)) {
            ++t.acknowledged;
            auto it = disk.find(text);
            if (it != disk.end()) {
                ++t.on_disk;
                t.doubled += it->second > 1;
            } else if (kept.count(text)) {
                ++t.beside;
            } else {
                ++t.lost;
                t.missing.push_back(text);
            }
        }
    return t;
}

std::string report(const Tally& t) {
    std::ostringstream s;
    s << t.acknowledged << " acknowledged, " << t.on_disk << " on disk, " << t.beside << " kept beside, "
      << t.lost << " lost, " << t.doubled << " doubled";
    for (std::size_t i = 0; i < t.missing.size() && i < 10; ++i)
        s << (i ? ", " : "; missing: ") << t.missing[i];
    return s.str();
}

std::vector<std::string> leftovers(const fs::path& dir, const fs::path& file) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (e.path() != file && name != "reminders.json.lock" && name.find(".acks") == std::string::npos)
            out.push_back(name);
    }
    return out;
}

// Whether the file is missing or a reminder list. The editor writes in place while this
// looks: a text it is half-way through is looked at again a moment later.
bool whole(const fs::path& file) {
    for (int tries = 0; tries < 50; ++tries) {
        auto r = read_json_file(file);
        if (r.status == ReadStatus::Missing || (r.status == ReadStatus::Ok && r.value.is_array()))
            return true;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
}

class StoreProcesses : public ::testing::Test {
protected:
    TempDir tmp_;
    fs::path file_ = tmp_.path() / "reminders.json";
    fs::path writer_ = testproc::beside_test("wobblet_store_writer");

    testproc::Child start(const std::string& mode, const std::string& tag, int count,
                          std::vector<fs::path>& acks) {
        acks.push_back(tmp_.path() / (tag + ".acks"));
        return testproc::Child(writer_,
                               {mode, file_.string(), acks.back().string(), tag, std::to_string(count)});
    }
};

// Command lines (a locked load-change-save each), long-lived stores that never reload (as
// the pet between two notices of the watcher) and a hand editor taking no lock, at once.
TEST_F(StoreProcesses, WritersAtOnceLoseNothingTheyAcknowledged) {
    std::vector<fs::path> acks;
    std::vector<testproc::Child> writers;
    for (int i = 0; i < 5; ++i)
        writers.push_back(start("add", "orden" + std::to_string(i), 25, acks));
    for (int i = 0; i < 2; ++i)
        writers.push_back(start("live", "mascota" + std::to_string(i), 40, acks));
    writers.push_back(start("edit", "mano", 40, acks));
    for (auto& w : writers) {
        ASSERT_TRUE(w.ends_within(seconds(150))) << "a writer did not finish in time";
        EXPECT_EQ(w.wait(), 0);
    }
    const Tally t = tally(acks, file_);
    std::cout << "[ counts   ] writers at once: " << report(t) << std::endl;
    EXPECT_EQ(t.acknowledged, 5 * 25 + 2 * 40 + 40);
    EXPECT_EQ(t.on_disk, t.acknowledged) << report(t);
    EXPECT_EQ(t.doubled, 0) << report(t);
    EXPECT_TRUE(leftovers(tmp_.path(), file_).empty()) << "no temporary and no copy beside the file";
}

// Command lines and long-lived stores killed at random moments of their writes, over and
// over, while a hand editor goes on editing: the file is always whole, nothing acknowledged
// goes, and what the kills left beside it are temporaries of ours only, which the next
// start's clean-up takes away once old.
TEST_F(StoreProcesses, WritersKilledMidWriteLeaveWholeFilesAndOnlyOurTemporaries) {
    std::vector<fs::path> acks;
    std::vector<fs::path> editor_acks;
    testproc::Child editor = start("edit", "mano", 60, editor_acks);
    std::mt19937 gen(33);
    std::uniform_int_distribution<int> life_ms(0, 40);
    int kills = 0, damaged = 0;
    const auto until = steady_clock::now() + seconds(40);
    for (int round = 0; round < 150 && steady_clock::now() < until; ++round) {
        std::vector<testproc::Child> writers;
        writers.push_back(start("add", "orden" + std::to_string(round), 1000, acks));
        writers.push_back(start("live", "mascota" + std::to_string(round), 1000, acks));
        // Killed while they write, however long they take to start (a sanitizer's build is slow):
        // once both have written something, at a random moment.
        const auto started = steady_clock::now();
        while (steady_clock::now() - started < seconds(10) &&
               (lines_of(acks[acks.size() - 1]).empty() || lines_of(acks[acks.size() - 2]).empty()))
            std::this_thread::sleep_for(milliseconds(1));
        std::this_thread::sleep_for(milliseconds(life_ms(gen)));
        for (auto& w : writers) {
            w.kill();
            w.wait();
            ++kills;
        }
        if (!whole(file_))
            ++damaged;
    }
    ASSERT_TRUE(editor.ends_within(seconds(120))) << "the editor did not finish in time";
    EXPECT_EQ(editor.wait(), 0);
    const Tally t = tally(acks, file_);
    const Tally by_hand = tally(editor_acks, file_);
    std::size_t temps = 0;
    const std::size_t copies = copies_beside(file_).size();
    for (const std::string& name : leftovers(tmp_.path(), file_)) {
        if (!is_temporary_name(name, "reminders.json"))
            continue;
        fs::last_write_time(tmp_.path() / name, fs::file_time_type::clock::now() - minutes(2));
        ++temps;
    }
    const std::string names[] = {"reminders.json"};
    const int removed = remove_stale_temporaries(tmp_.path(), names, STALE_TEMPORARY_AGE);
    std::cout << "[ counts   ] " << kills << " kills: " << report(t) << "; by hand: " << report(by_hand)
              << "; " << damaged << " damaged files, " << temps << " temporaries left, " << removed
              << " removed at the next start, " << copies << " copies beside" << std::endl;
    EXPECT_GT(kills, 20);
    EXPECT_GT(t.acknowledged, 0) << "the writers got some writes done";
    EXPECT_EQ(damaged, 0);
    EXPECT_EQ(t.lost, 0) << report(t);
    EXPECT_EQ(t.doubled, 0) << report(t);
    EXPECT_EQ(by_hand.acknowledged, 60);
    EXPECT_EQ(by_hand.lost, 0) << report(by_hand);
    EXPECT_EQ(by_hand.doubled, 0) << report(by_hand);
    EXPECT_EQ(removed, static_cast<int>(temps));
    EXPECT_EQ(leftovers(tmp_.path(), file_).size(), copies) << "only copies of other writers' files are left";
}

} // namespace
} // namespace wobblet
