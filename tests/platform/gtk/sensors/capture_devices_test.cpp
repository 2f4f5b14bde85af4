/*
 * Checks the Linux call detectors against kernel tables that each test writes into temporary
 * folders: capture status texts under an asound root, video node names under a dev root, and
 * /proc-like folders of fd links and maps files. Each parser or walk is first tested alone on its
 * own tree. DetectCall then runs them together through a LinuxSensors whose proc and dev roots
 * point at the fake trees. Table cases use SCOPED_TRACE so a failure names its case, and each case
 * builds a fresh TempDir so no tree carries over.
 */
#include "platform/gtk/sensors/capture_devices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/gtk/sensors/linux_sensors.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace pluvo {
namespace {

using testing::TempDir;
using testing::write_file;

// What the kernel writes for a capture stream that an application is recording from.
constexpr const char* kRunning =
    "state: RUNNING\n"
    "owner_pid   : 4242\n"
    "trigger_time: 8123.456789012\n"
    "tstamp      : 8125.000000000\n"
    "delay       : 256\n"
    "avail       : 256\n"
    "avail_max   : 1024\n"
    "-----\n"
    "hw_ptr      : 96000\n"
    "appl_ptr    : 95744\n";

// The cases require a line whose key is exactly "state" and whose value is exactly RUNNING. Spaces
// around the colon and a trailing CR are allowed, and the line may be any line of the text; empty
// or "closed" text reads as not running.
TEST(CaptureStatus, OnlyARunningStateCounts) {
    struct Case {
        const char* text;
        bool running;
    };
    const std::vector<Case> cases = {
        {kRunning, true},
        {"closed\n", false},
        {"", false},
        {"state: SETUP\nowner_pid   : 1\n", false},
        {"state: PREPARED\nowner_pid   : 1\n", false},
        {"state: PAUSED\n", false},
        {"state: XRUN\n", false},
        {"owner_pid   : 7\nstate: RUNNING\n", true},  // not only on the first line
        {"state:RUNNING", true},                      // no space, no line end
        {"  state  :  RUNNING \r\n", true},
        {"state: RUNNINGX\n", false},
        {"substate: RUNNING\n", false},
        {"state RUNNING\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(capture_status_running(c.text), c.running);
    }
}

// Only paths shaped card<N>/pcm<M>c/sub<K>/status count, so playback streams (the p suffix),
// folders named by card id and names with extra characters after the number are never read as
// capture.
TEST(CaptureWalk, FindsARunningCaptureSubstreamOnly) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;  // path under the asound root -> text
        bool in_use;
    };
    const std::vector<Case> cases = {
        {"no sound cards",
         {{"version", "Advanced Linux Sound Architecture Driver Version\n"}},
         false},
        {"capture closed", {{"card0/pcm0c/sub0/status", "closed\n"}}, false},
        {"capture running", {{"card0/pcm0c/sub0/status", kRunning}}, true},
        {"capture prepared", {{"card0/pcm0c/sub0/status", "state: PREPARED\n"}}, false},
        {"capture set up", {{"card0/pcm0c/sub0/status", "state: SETUP\n"}}, false},
        {"playback running is no call", {{"card0/pcm0p/sub0/status", kRunning}}, false},
        {"second substream of a second card",
         {{"card0/pcm0c/sub0/status", "closed\n"},
          {"card1/pcm0c/sub0/status", "closed\n"},
          {"card1/pcm3c/sub1/status", kRunning}},
         true},
        {"substream without a status file", {{"card0/pcm0c/sub0/info", "card: 0\n"}}, false},
        // Cards also appear under their id; only card<N> is read, so nothing counts twice
        // and nothing else is mistaken for a card.
        {"not a card folder", {{"PCH/pcm0c/sub0/status", kRunning}}, false},
        {"not a pcm folder", {{"card0/pcm0cx/sub0/status", kRunning}}, false},
        {"not a substream folder", {{"card0/pcm0c/subx/status", kRunning}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        // An empty root would put every "/" + path at the filesystem root, so the case stops
        // before writing anything.
        ASSERT_FALSE(root.path().empty());
        for (const auto& [path, text] : c.files) write_file(root.path().string() + "/" + path, text);
        EXPECT_EQ(any_capture_running(root.path()), c.in_use);
    }
}

// A root that does not exist answers "not in use" rather than failing.
TEST(CaptureWalk, MissingRootIsNotInUse) {
    TempDir root;
    EXPECT_FALSE(any_capture_running(root.path().string() + "/missing"));
}

// The target must be /dev/video followed by one or more digits and nothing else, so a deleted
// node, a by-id alias, a copy under another folder and the empty string are all rejected.
TEST(VideoDevice, PathMustBeAVideoNode) {
    struct Case {
        const char* target;
        bool video;
    };
    const std::vector<Case> cases = {
        {"/dev/video0", true},      {"/dev/video12", true},
        {"/dev/video", false},      {"/dev/videox", false},
        {"/dev/video0x", false},    {"/dev/video0 (deleted)", false},
        {"/dev/video-1", false},    {"/dev/v4l/by-id/cam-video-index0", false},
        {"/tmp/dev/video0", false}, {"socket:[81234]", false},
        {"/dev/null", false},       {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(is_video_device_path(c.target), c.video);
    }
}

// A fake /proc: each process is a folder of fd links, owned by us or by another user.
struct FakeProcess {
    // The folder name under the fake root; names like "self" or "net" are not numbers and so are
    // not processes.
    std::string pid;
    // When set, the folder is chowned to euid + 1, which only works with privilege.
    bool other_user;
    // Targets of the fd links, made as fd/3, fd/4 and onward in order; a symlink target need not
    // exist.
    std::vector<std::string> links;
    // Empty means no maps file is written at all, which is the "no maps file" case.
    std::string maps = {};  // the text of its maps file; none when empty
};

// False when the tree cannot be made as asked (another user's folder needs root).
bool make_proc_tree(const std::string& root, const std::vector<FakeProcess>& processes) {
    // Builds <root>/<pid>/fd for each process and returns false at the first symlink or chown that
    // fails.
    for (const FakeProcess& p : processes) {
        const std::string dir = root + "/" + p.pid;
        std::filesystem::create_directories(dir + "/fd");
        int fd = 3;
        for (const std::string& target : p.links) {
            if (symlink(target.c_str(), (dir + "/fd/" + std::to_string(fd++)).c_str()) != 0) {
                return false;
            }
        }
        if (!p.maps.empty()) write_file(dir + "/maps", p.maps);
        // Links and maps are written before ownership moves, since afterwards the folder belongs
        // to a uid other than ours.
        if (p.other_user && chown(dir.c_str(), geteuid() + 1, getegid()) != 0) return false;
    }
    return true;
}

// The walk looks only into folders owned by the given uid and only at exact video node links.
// "ours among others" is true through 302's /dev/video2, even though 300, owned by another user,
// holds video0.
TEST(VideoWalk, FindsOurProcessesHoldingACamera) {
    struct Case {
        const char* name;
        std::vector<FakeProcess> processes;
        bool in_use;
    };
    const std::vector<Case> cases = {
        {"no processes", {}, false},
        {"video0 open", {{"120", false, {"/dev/null", "socket:[5]", "/dev/video0"}}}, true},
        {"video12 open", {{"4711", false, {"/dev/video12"}}}, true},
        {"lookalikes only",
         {{"120", false, {"/dev/videox", "/dev/video", "/dev/video0 (deleted)", "/dev/dri/card0"}}},
         false},
        {"another user's camera", {{"300", true, {"/dev/video0"}}}, false},
        {"ours among others",
         {{"300", true, {"/dev/video0"}},
          {"301", false, {"/dev/null"}},
          {"302", false, {"/dev/video2"}}},
         true},
        {"not a process folder",
         {{"self", false, {"/dev/video0"}}, {"net", false, {"/dev/video0"}}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        // Without privilege the chown fails and the whole test is skipped, including the cases
        // that give no folder away.
        if (!make_proc_tree(root.path(), c.processes)) {
            GTEST_SKIP() << "cannot give a folder to another user here";
        }
        EXPECT_EQ(any_process_holds_video(root.path(), geteuid()), c.in_use);
    }
}

// The same tree answers true for our uid and false for euid + 1, so ownership of the process
// folder decides, not the link target.
TEST(VideoWalk, OnlyTheGivenUsersProcessesAreLookedInto) {
    TempDir root;
    ASSERT_TRUE(make_proc_tree(root.path(), {{"120", false, {"/dev/video0"}}}));
    EXPECT_TRUE(any_process_holds_video(root.path(), geteuid()));
    EXPECT_FALSE(any_process_holds_video(root.path(), geteuid() + 1));
}

// Folder 7 has no fd subfolder and 8 is a plain file; both are passed over and 9's video1 link is
// still found, so one unreadable entry does not end the walk.
TEST(VideoWalk, ProcessesWithoutReadableDescriptorsAreSkipped) {
    TempDir root;
    std::filesystem::create_directories(root.path().string() + "/7");  // no fd folder, as for a zombie
    write_file(root.path() / "8", "a file, not a process folder");
    ASSERT_TRUE(make_proc_tree(root.path(), {{"9", false, {"/dev/video1"}}}));
    EXPECT_TRUE(any_process_holds_video(root.path(), geteuid()));
    EXPECT_FALSE(any_process_holds_video(root.path().string() + "/missing", geteuid()));
}

// The entries are empty regular files, so only their names are tested; "video0.lock" fails because
// nothing may follow the digits.
TEST(VideoNodes, PresentOnlyWithAVideoNode) {
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        bool present;
    };
    const std::vector<Case> cases = {
        {"none", {"null", "zero", "dri/card0"}, false},
        {"lookalikes", {"video", "videox", "video0.lock"}, false},
        {"a camera", {"null", "video0"}, true},
        {"a high number", {"video17"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dev;
        for (const std::string& entry : c.entries) write_file(dev.path().string() + "/" + entry, "");
        EXPECT_EQ(video_devices_present(dev.path()), c.present);
    }
    // A dev folder that does not exist means no camera.
    EXPECT_FALSE(video_devices_present("/nonexistent-pluvo-dev"));
}

// Only private or unrelated mappings, none of a video node: the node may be open, but nothing
// streams.
constexpr const char* kPlainMaps =
    "55d0c0000000-55d0c0001000 r--p 00000000 08:01 1234                       /usr/bin/cheese\n"
    "7f0000000000-7f0000021000 rw-p 00000000 00:00 0 \n"
    "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0                          [stack]\n";
// Two shared rw-s mappings of /dev/video0. The final line has no newline, so a last unterminated
// line must still be read.
constexpr const char* kStreamingMaps =
    "55d0c0000000-55d0c0001000 r--p 00000000 08:01 1234                       /usr/bin/cheese\n"
    "7f1000000000-7f1000096000 rw-s 00000000 00:05 321                        /dev/video0\n"
    "7f1000096000-7f100012c000 rw-s 00096000 00:05 321                        /dev/video0\n"
    "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0                          [stack]";

// A camera counts as in use only while it streams: a process that merely opened the node
// (probing it, a desktop service watching it) does not hold reminders back.
TEST(VideoWalk, OnlyAStreamingCameraCounts) {
    // A process needs both an open fd to a video node and a mapping of that node in its maps. A
    // mapping without the open fd, or a mapping path that only resembles the node, does not count.
    struct Case {
        const char* name;
        std::vector<FakeProcess> processes;
        bool streaming;
    };
    const std::vector<Case> cases = {
        {"open only", {{"120", false, {"/dev/video0"}, kPlainMaps}}, false},
        {"open and mapped", {{"120", false, {"/dev/video0"}, kStreamingMaps}}, true},
        {"mapped, but no longer open", {{"120", false, {"/dev/null"}, kStreamingMaps}}, false},
        {"an open prober beside a streaming app",
         {{"120", false, {"/dev/video0"}, kPlainMaps}, {"121", false, {"/dev/video0"}, kStreamingMaps}},
         true},
        {"a look-alike mapping",
         {{"120", false, {"/dev/video0"}, "7f10-7f20 rw-s 00000000 00:05 321 /dev/video0 (deleted)\n"
                                          "7f20-7f30 rw-s 00000000 00:05 321 /tmp/dev/video0\n"}},
         false},
        {"no maps file", {{"120", false, {"/dev/video0"}, ""}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        ASSERT_TRUE(make_proc_tree(root.path(), c.processes));
        EXPECT_EQ(any_process_streams_video(root.path(), geteuid()), c.streaming);
    }
}

// The whole question as the engine asks it, on fake kernel tables.
TEST(DetectCall, AnswersPerCapability) {
    // mic_running, camera_node and camera_held shape the fake tables; microphone and webcam are
    // the answers expected for them.
    struct Case {
        const char* name;
        bool mic_running;
        bool camera_node;
        bool camera_held;
        bool microphone;
        bool webcam;
    };
    // In the last case a streaming holder exists but there is no video node under dev, and webcam
    // is still false, so the node check comes before the process walk.
    const std::vector<Case> cases = {
        {"idle machine", false, true, false, false, false},
        {"recording", true, true, false, true, false},
        {"camera on", false, true, true, false, true},
        {"no camera node: the walk is skipped", false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir proc;
        TempDir dev;
        // The asound tree sits under the fake proc root. A running playback stream is always
        // present, so only the capture stream can make the microphone answer true.
        write_file(proc.path() / "asound/card0/pcm0c/sub0/status",
                   c.mic_running ? kRunning : "closed\n");
        write_file(proc.path() / "asound/card0/pcm0p/sub0/status", kRunning);
        if (c.camera_node) write_file(dev.path() / "video0", "");
        // An open-only holder always, and a streaming one when the camera is on.
        std::vector<FakeProcess> processes = {{"54", false, {"/dev/video0"}, kPlainMaps}};
        if (c.camera_held) processes.push_back({"55", false, {"/dev/video0"}, kStreamingMaps});
        ASSERT_TRUE(make_proc_tree(proc.path(), processes));

        LinuxSensorsConfig config;
        config.x_display = ":65533";  // none there; not asked here anyway
        config.sound_server = "unix:" + proc.path().string() + "/no-sound-server";  // the kernel's tables answer
        config.proc_root = proc.path();
        config.dev_root = dev.path();
        // The sensors read only the roots and addresses given in config, so every answer comes
        // from the trees built above.
        LinuxSensors sensors(config);
        EXPECT_EQ(sensors.detect_call("microphone"), c.microphone);
        EXPECT_EQ(sensors.detect_call("webcam"), c.webcam);
        // Any other capability name, including the empty one, answers false.
        EXPECT_FALSE(sensors.detect_call("location"));
        EXPECT_FALSE(sensors.detect_call(""));
    }
}

}  // namespace
}  // namespace pluvo
