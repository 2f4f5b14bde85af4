#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "model/store_file.h"
#include "model/store_json.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace pluvo {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::write_file;

// A fresh data folder per test.
class DataFolder : public ::testing::Test {
protected:
    testing::TempDir folder_{"model"};
    const fs::path dir_ = folder_.path();
    const fs::path store_ = dir_ / "pluvo.json";
    const fs::path bak_ = dir_ / "pluvo.json.bak";
    const fs::path bak1_ = dir_ / "pluvo.json.1.bak";
};

TEST(StorePaths, SiblingsTakeTheExtensionsOfTheStore) {
    EXPECT_EQ(store_temp_path("/data/pluvo.json"), fs::path("/data/pluvo.json.tmp"));
    EXPECT_EQ(store_backup_path("/data/pluvo.json"), fs::path("/data/pluvo.json.bak"));
    EXPECT_EQ(store_backup_path("/data/pluvo.json", 2), fs::path("/data/pluvo.json.2.bak"));
}

// ---- Loading ----

struct LoadCase {
    const char* name;
    std::string bytes;
    bool keeps_copy;  // a byte-identical pluvo.json.bak is expected
    std::function<void(const Store&)> check;
};

// Names the case in failure output instead of dumping its bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

const std::function<void(const Store&)> kIsNewStore = [](const Store& s) { EXPECT_EQ(s, Store{}); };

const std::string kBom = "\xEF\xBB\xBF";

class LoadStore : public DataFolder, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadStore, GivesAStoreAndKeepsWhatDidNotRead) {
    const LoadCase& c = GetParam();
    write_file(store_, c.bytes);
    write_file(bak_, "an older copy");
    std::string line = "not said";
    const Store s = load_store(store_, default_file_ops(), &line);
    c.check(s);
    // The earlier recovery copy is never replaced.
    EXPECT_EQ(read_file(bak_), "an older copy");
    if (c.keeps_copy) {
        // The file itself is moved aside, whole: a rename needs no space.
        EXPECT_EQ(read_file(bak1_), c.bytes);
        EXPECT_FALSE(fs::exists(store_));
        // One line names the file, why, and where it went.
        EXPECT_EQ(line.rfind("pluvo: " + store_.string() + " could not be read (", 0), 0u) << line;
        EXPECT_TRUE(line.ends_with("); it was set aside as " + bak1_.string() + " and Pluvo starts afresh")) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    } else {
        EXPECT_FALSE(fs::exists(bak1_));
        EXPECT_EQ(line, "");
        EXPECT_EQ(read_file(store_), c.bytes);  // loading a store leaves its file as it was
    }
}

std::string nested(std::size_t levels) {
    return R"({"x":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
}

std::string binary_junk() {
    std::string s;
    for (int i = 0; i < 4096; ++i) s += static_cast<char>((i * 7919) & 0xFF);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadStore,
    ::testing::Values(
        LoadCase{"emptyObject", "{}", false, kIsNewStore},
        LoadCase{"emptyArray", "[]", false, kIsNewStore},
        LoadCase{"emptyFile", "", true, kIsNewStore},
        LoadCase{"onlyWhiteSpace", " \n\t ", true, kIsNewStore},
        LoadCase{"onlyBom", kBom, true, kIsNewStore},
        LoadCase{"twoBomsThenStore", kBom + kBom + R"({"settings":{"goalMl":900}})", false,
                 [](const Store& s) { EXPECT_EQ(s.settings.goalMl, 900U); }},
        LoadCase{"bomAfterStart", R"( )" + kBom + "{}", true, kIsNewStore},
        LoadCase{"invalidUtf8", "{\"settings\":{\"petName\":\"a\xFF\"}}", true, kIsNewStore},
        LoadCase{"truncated", write_store(Store{}).substr(0, 300), true, kIsNewStore},
        LoadCase{"binary", binary_junk(), true, kIsNewStore},
        LoadCase{"duplicateKey", R"({"version":1,"version":1})", true, kIsNewStore},
        LoadCase{"wrongType", R"({"settings":{"sounds":"yes"}})", true, kIsNewStore},
        LoadCase{"outOfRange", R"({"day":{"peeks":256}})", true, kIsNewStore},
        LoadCase{"trailingData", "{}\n{}", true, kIsNewStore},
        LoadCase{"hundredThousandLevels", nested(100000), true, kIsNewStore},
        LoadCase{"settingsAreNormalised",
                 R"({"settings":{"goalMl":7000,"petName":"  Ada  ","islandSide":"bottom"}})",
                 false,
                 [](const Store& s) {
                     EXPECT_EQ(s.settings.goalMl, 6000U);
                     EXPECT_EQ(s.settings.petName, "Ada");
                     EXPECT_EQ(s.settings.islandSide, Side::top);
                 }},
        LoadCase{"otherRecordsStayAsRead", R"({"day":{"goalMl":0,"peeks":200}})", false,
                 [](const Store& s) {
                     EXPECT_EQ(s.day.goalMl, 0U);
                     EXPECT_EQ(s.day.peeks, 200);
                 }}),
    [](const ::testing::TestParamInfo<LoadCase>& p) { return std::string(p.param.name); });

TEST_F(DataFolder, MissingFileGivesANewStoreAndNoCopy) {
    EXPECT_EQ(load_store(store_), Store{});
    EXPECT_FALSE(fs::exists(bak_));
}

TEST_F(DataFolder, WrittenStoreLoadsBackEqual) {
    Store s;
    s.settings.petName = "Nimbus \xF0\x9F\x92\xA7";
    s.day.date = {2025, 3, 4};
    s.day.entries = {{1741000000, 250, DrinkKind::juice}};
    s.history = {{{2025, 3, 3}, 1500, 1500, true}};
    ASSERT_TRUE(write_store_file(store_, write_store(s)));
    EXPECT_EQ(load_store(store_), s);
    EXPECT_FALSE(fs::exists(bak_));
}

TEST_F(DataFolder, FiftyMegabytesAreMovedAsideUnread) {
    std::string big(50U * 1024U * 1024U, ' ');
    big.front() = '[';
    big.back() = ']';
    write_file(store_, big);
    std::string line;
    EXPECT_EQ(load_store(store_, default_file_ops(), &line), Store{});
    EXPECT_EQ(read_file(bak_), big);
    EXPECT_EQ(line, "pluvo: " + store_.string() + " could not be read (it is larger than a store may be, 32 MiB); " +
                        "it was set aside as " + bak_.string() + " and Pluvo starts afresh");
}

// What root cannot be kept from reading is still something that is not a store file.
TEST_F(DataFolder, DirectoryInThePlaceOfTheStoreIsMovedAside) {
    fs::create_directories(store_);
    write_file(store_ / "inside.txt", "keep me");
    EXPECT_EQ(load_store(store_), Store{});
    EXPECT_FALSE(fs::exists(store_));
    EXPECT_EQ(read_file(bak_ / "inside.txt"), "keep me");
    // With it out of the way the first save can write the store again.
    EXPECT_TRUE(write_store_file(store_, "{}"));
    EXPECT_EQ(read_file(store_), "{}");
}

TEST_F(DataFolder, FifoInThePlaceOfTheStoreDoesNotHangStartUp) {
    ASSERT_EQ(::mkfifo(store_.c_str(), 0600), 0);
    EXPECT_EQ(load_store(store_), Store{});
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(bak_)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(store_)));
}

TEST_F(DataFolder, LinkToADeviceIsMovedAsideUnread) {
    fs::create_symlink("/dev/zero", store_);
    EXPECT_EQ(load_store(store_), Store{});
    EXPECT_EQ(fs::read_symlink(bak_), fs::path("/dev/zero"));
}

TEST_F(DataFolder, LinkLoopIsMovedAside) {
    fs::create_symlink(store_.filename(), store_);
    EXPECT_EQ(load_store(store_), Store{});
    EXPECT_TRUE(fs::is_symlink(bak_));
}

// Every store set aside is kept: each start-up that meets one more puts it at the next free
// name, whether its bytes are copied or the thing itself is moved.
TEST_F(DataFolder, SetAsideStoresNeverReplaceEarlierCopies) {
    const std::vector<std::function<void()>> plant = {
        [&] { write_file(store_, "not json"); },
        [&] { ASSERT_EQ(::mkfifo(store_.c_str(), 0600), 0); },
        [&] {
            fs::create_directories(store_);
            write_file(store_ / "inside.txt", "kept");
        },
        // As Pluvo writes a store: for the user alone, which the move keeps.
        [&] { ASSERT_TRUE(write_store_file(store_, "{\"day\":{\"peeks\":256}}")); },
    };
    for (unsigned n = 0; n < plant.size(); ++n) {
        plant[n]();
        std::string line;
        EXPECT_EQ(load_store(store_, default_file_ops(), &line), Store{});
        EXPECT_TRUE(line.ends_with("set aside as " + store_backup_path(store_, n).string() + " and Pluvo starts afresh"))
            << line;
        if (fs::exists(store_)) fs::remove(store_);  // what the first save would replace
    }
    EXPECT_EQ(read_file(store_backup_path(store_, 0)), "not json");
    EXPECT_TRUE(fs::is_fifo(store_backup_path(store_, 1)));
    EXPECT_EQ(read_file(store_backup_path(store_, 2) / "inside.txt"), "kept");
    EXPECT_EQ(read_file(store_backup_path(store_, 3)), "{\"day\":{\"peeks\":256}}");
    struct stat st {};
    ASSERT_EQ(::stat(store_backup_path(store_, 3).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// ---- The size a store may have ----

// A store whose text is a little under `bytes`: a day of many drinks.
Store store_of_about(std::size_t bytes) {
    Store s;
    s.day.date = {2025, 3, 4};
    const std::size_t empty = write_store(s).size();
    s.day.entries.push_back({1741000000, 250, DrinkKind::tea});
    const std::size_t per_drink = write_store(s).size() - empty + 1;  // with its comma
    s.day.entries.resize(bytes > empty + 2 * per_drink ? (bytes - empty) / per_drink - 1 : 1, s.day.entries.front());
    return s;
}

struct SizeCase {
    const char* name;
    std::size_t bytes;  // the text handed to the writer, padded with JSON white space
    bool written;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class StoreSize : public DataFolder, public ::testing::WithParamInterface<SizeCase> {};

// Whatever the writer puts on disk reads back equal; what it refuses leaves the store that was
// there as it was, so nothing that reached the disk is lost.
TEST_P(StoreSize, AWrittenStoreReadsBackAndARefusedOneLeavesTheOldStore) {
    const SizeCase& c = GetParam();
    const Store before = store_of_about(0);
    ASSERT_TRUE(write_store_file(store_, write_store(before)));
    const Store s = store_of_about(c.bytes);
    std::string text = write_store(s);
    ASSERT_LE(text.size(), c.bytes);
    text.resize(c.bytes, ' ');
    errno = 0;
    EXPECT_EQ(write_store_file(store_, text), c.written);
    std::string line;
    if (c.written) {
        EXPECT_EQ(load_store(store_, default_file_ops(), &line), s);
    } else {
        EXPECT_EQ(errno, EFBIG);
        EXPECT_EQ(load_store(store_, default_file_ops(), &line), before);
    }
    EXPECT_EQ(line, "");
    EXPECT_FALSE(fs::exists(store_temp_path(store_)));
}

INSTANTIATE_TEST_SUITE_P(Sizes, StoreSize,
                         ::testing::Values(SizeCase{"justBelowTheLimit", kMaxStoreWriteBytes - 1, true},
                                           SizeCase{"atTheLimit", kMaxStoreWriteBytes, true},
                                           SizeCase{"oneByteOver", kMaxStoreWriteBytes + 1, false},
                                           SizeCase{"farOver", 2 * kMaxStoreWriteBytes, false}),
                         [](const ::testing::TestParamInfo<SizeCase>& p) { return std::string(p.param.name); });

// Older copies wrote past the limit; their stores still read.
TEST_F(DataFolder, AStoreAnOlderCopyWrotePastTheWriteLimitStillReads) {
    const Store s = store_of_about(kMaxStoreWriteBytes + 4096);
    const std::string text = write_store(s);
    ASSERT_GT(text.size(), kMaxStoreWriteBytes);
    write_file(store_, text);
    std::string line;
    EXPECT_EQ(load_store(store_, default_file_ops(), &line), s);
    EXPECT_EQ(line, "");
}

// ---- Scripted file steps ----

// Real file steps that log each call and fail the one named in `fail`.
class ScriptedOps : public PosixFileOps {
public:
    std::vector<std::string> calls;
    std::string fail;

    ReadOutcome read_file(const fs::path& p, std::size_t max) override {
        log("read " + p.filename().string());
        if (fail == "read") return ReadOutcome{ReadStatus::unreadable, {}};
        return PosixFileOps::read_file(p, max);
    }
    bool create_directories(const fs::path& d) override {
        log("mkdir");
        return fail != "mkdir" && PosixFileOps::create_directories(d);
    }
    int open_for_write(const fs::path& p) override {
        log("open " + p.filename().string());
        if (read_only) {
            errno = EROFS;
            return -1;
        }
        if (fail == "open " + p.filename().string()) return -1;
        return PosixFileOps::open_for_write(p);
    }
    int create_new(const fs::path& p) override {
        log("create " + p.filename().string());
        if (fail == "create " + p.filename().string()) {
            errno = EACCES;
            return -1;
        }
        if (read_only) {
            errno = EROFS;
            return -1;
        }
        return PosixFileOps::create_new(p);
    }
    bool write_all(int fd, std::string_view bytes) override {
        log("write");
        if (fail == "write") {
            // A disk that fills up half way.
            PosixFileOps::write_all(fd, bytes.substr(0, bytes.size() / 2));
            errno = ENOSPC;
            return false;
        }
        return PosixFileOps::write_all(fd, bytes);
    }
    bool sync(int fd) override {
        log("fsync");
        return fail != "fsync" && PosixFileOps::sync(fd);
    }
    bool close(int fd) override {
        log("close");
        const bool closed = PosixFileOps::close(fd);  // never leak the descriptor
        return fail != "close" && closed;
    }
    bool rename(const fs::path& from, const fs::path& to) override {
        log("rename " + from.filename().string() + " " + to.filename().string());
        return fail != "rename" && PosixFileOps::rename(from, to);
    }
    bool rename_new(const fs::path& from, const fs::path& to) override {
        log("rename_new " + from.filename().string() + " " + to.filename().string());
        if (fail == "rename_new" || read_only) {
            errno = EROFS;
            return false;
        }
        return PosixFileOps::rename_new(from, to);
    }
    bool remove(const fs::path& p) override {
        log("remove " + p.filename().string());
        return PosixFileOps::remove(p);
    }
    int sync_directory(const fs::path& d) override {
        log("fsync dir");
        if (fail == "fsync dir") return EIO;
        if (fail == "fsync dir unsupported") return folder_flush_error;
        return PosixFileOps::sync_directory(d);
    }
    int folder_flush_error = EINVAL;
    // A folder mounted read-only: nothing can be made, moved or written in it.
    bool read_only = false;

private:
    void log(std::string call) { calls.push_back(std::move(call)); }
};

TEST_F(DataFolder, UnreadableFileIsMovedAsideByteForByte) {
    write_file(store_, R"({"settings":{"goalMl":2500}})");
    ScriptedOps ops;
    ops.fail = "read";  // e.g. an I/O error, or a file another process holds locked
    std::string line;
    EXPECT_EQ(load_store(store_, ops, &line), Store{});
    EXPECT_EQ(line, "pluvo: " + store_.string() + " could not be read (it is not a file that can be read); " +
                        "it was set aside as " + bak_.string() + " and Pluvo starts afresh");
    EXPECT_EQ(read_file(bak_), R"({"settings":{"goalMl":2500}})");
    EXPECT_FALSE(fs::exists(store_));
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"read pluvo.json",
                                                   "rename_new pluvo.json pluvo.json.bak",
                                                   "fsync dir"}));
}

TEST_F(DataFolder, UnreadableFileThatCannotBeMovedStillGivesDefaults) {
    write_file(store_, "{}");
    struct : ScriptedOps {
        bool rename_new(const fs::path&, const fs::path&) override {
            errno = EACCES;
            return false;
        }
    } stuck;
    stuck.fail = "read";
    StoreKeeping keeping;
    EXPECT_EQ(load_store(store_, stuck, nullptr, &keeping), Store{});
    EXPECT_EQ(read_file(store_), "{}");
    EXPECT_TRUE(keeping.writeNothing);
}

TEST_F(DataFolder, RecoveryCopyIsOnDiskBeforeLoadingReturns) {
    write_file(store_, "not json");
    ScriptedOps ops;
    EXPECT_EQ(load_store(store_, ops), Store{});
    EXPECT_EQ(ops.calls, (std::vector<std::string>{"read pluvo.json", "rename_new pluvo.json pluvo.json.bak",
                                                   "fsync dir"}));
    EXPECT_EQ(read_file(bak_), "not json");
}

TEST_F(DataFolder, AStoreThatCannotBeSetAsideIsNeverWrittenOver) {
    write_file(store_, "[1,2,3,4,5,6]");
    ScriptedOps ops;
    ops.fail = "rename_new";
    std::string line;
    StoreKeeping keeping;
    EXPECT_EQ(load_store(store_, ops, &line, &keeping), Store{});
    EXPECT_EQ(line, "pluvo: " + store_.string() + " could not be read (invalid length 6, expected struct Store with at most 5 elements), nor set " +
                        "aside beside it (Read-only file system); Pluvo starts afresh, writes nothing over it and " +
                        "keeps its changes in memory until it ends");
    EXPECT_FALSE(fs::exists(bak_));
    EXPECT_EQ(read_file(store_), "[1,2,3,4,5,6]");
    EXPECT_TRUE(keeping.writeNothing);
    std::string said = "not said";
    EXPECT_FALSE(clear_to_write(store_, keeping, said));
    EXPECT_EQ(said, "");  // said once, at start-up
}

// ---- Writing ----

// The store holds the user's own records: the file and every copy set aside beside it are
// created for the user alone, whatever the umask lets through.
TEST_F(DataFolder, TheStoreAndItsCopiesAreTheUsersAlone) {
    const mode_t mask = ::umask(0);
    // A store that does not read, moved aside as it was; then one from a newer program, copied.
    ASSERT_TRUE(write_store_file(store_, "not json"));
    EXPECT_EQ(load_store(store_), Store{});
    bool written = write_store_file(store_, R"({"version":2})");
    StoreKeeping keeping;
    (void)load_store(store_, default_file_ops(), nullptr, &keeping);
    std::string line;
    written = written && clear_to_write(store_, keeping, line) && write_store_file(store_, "{}");
    ::umask(mask);
    ASSERT_TRUE(written) << line;
    int files = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_)) {
        struct stat st {};
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0) << e.path();
        EXPECT_EQ(st.st_mode & 07777, 0600u) << e.path();
        ++files;
    }
    EXPECT_EQ(files, 3) << "the store, what did not read and the copy of the newer store";
    EXPECT_EQ(read_file(bak1_), R"({"version":2})");
}

TEST_F(DataFolder, WriteCreatesMissingFoldersAndLeavesNoTemporaryFile) {
    const fs::path deep = dir_ / "a" / "b" / "pluvo.json";
    EXPECT_TRUE(write_store_file(deep, "{\"x\":1}"));
    EXPECT_EQ(read_file(deep), "{\"x\":1}");
    EXPECT_FALSE(fs::exists(store_temp_path(deep)));
}

TEST_F(DataFolder, WriteFlushesTheTemporaryFileBeforeTheRenameAndTheFolderAfter) {
    ScriptedOps ops;
    EXPECT_TRUE(write_store_file(store_, "{}", ops));
    EXPECT_EQ(ops.calls,
              (std::vector<std::string>{"mkdir", "open pluvo.json.tmp", "write", "fsync", "close",
                                        "rename pluvo.json.tmp pluvo.json", "fsync dir"}));
}

// A data folder that cannot be one holds no store, and the save says why, in errno, for the
// line on standard error.
TEST_F(DataFolder, AFolderThatCannotBeOneGivesTheTrueReason) {
    write_file(dir_ / "a file", "x");
    const std::vector<std::pair<fs::path, int>> cases = {
        {dir_ / "a file" / "pluvo.json", ENOTDIR},
        {dir_ / "a file" / "deeper" / "pluvo.json", ENOTDIR},
        {"/dev/null/pluvo.json", ENOTDIR},
    };
    for (const auto& [path, error] : cases) {
        std::string line;
        EXPECT_EQ(load_store(path, default_file_ops(), &line), Store{}) << path;
        EXPECT_EQ(line, "") << "no store is there to be set aside";
        errno = EAGAIN;  // whatever an earlier call left
        EXPECT_FALSE(write_store_file(path, "{}")) << path;
        EXPECT_EQ(errno, error) << path << ": " << std::strerror(errno);
    }
}

// Some file systems cannot flush a folder at all. The text reached the file and the rename
// stands, so the write counts as done: otherwise every later commit would write the unchanged
// store again, forever.
TEST_F(DataFolder, AFolderThatCannotBeFlushedStillCountsAsWritten) {
    for (const int error : {EINVAL, ENOTSUP}) {
        write_file(store_, "old");
        ScriptedOps ops;
        ops.fail = "fsync dir unsupported";
        ops.folder_flush_error = error;
        EXPECT_TRUE(write_store_file(store_, "new text", ops)) << error;
        EXPECT_EQ(read_file(store_), "new text");
        EXPECT_FALSE(fs::exists(store_temp_path(store_)));
    }
}

// A link planted where the temporary file goes is replaced, not written through.
TEST_F(DataFolder, ALinkAtTheTemporaryPathIsNotFollowed) {
    const fs::path victim = dir_ / "victim";
    write_file(victim, "precious");
    fs::create_symlink(victim, store_temp_path(store_));
    EXPECT_TRUE(write_store_file(store_, "{}"));
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_EQ(read_file(store_), "{}");
    EXPECT_FALSE(fs::exists(store_temp_path(store_)));
    // A dangling one too: nothing appears where it points.
    const fs::path nowhere = dir_ / "nowhere";
    fs::create_symlink(nowhere, store_temp_path(store_));
    EXPECT_TRUE(write_store_file(store_, "{\"x\":1}"));
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_EQ(read_file(store_), "{\"x\":1}");
}

struct StepCase {
    const char* step;
    bool new_text_in_place;  // the failure came after the rename
    bool temp_left;
};

// Names the case in failure output instead of dumping its bytes.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.step;
}

class WriteStepFails : public DataFolder, public ::testing::WithParamInterface<StepCase> {};

TEST_P(WriteStepFails, EndsTheWriteAndKeepsTheOldFile) {
    const StepCase& c = GetParam();
    write_file(store_, "old");
    ScriptedOps ops;
    ops.fail = c.step;
    EXPECT_FALSE(write_store_file(store_, "new text", ops));
    EXPECT_EQ(read_file(store_), c.new_text_in_place ? "new text" : "old");
    EXPECT_EQ(fs::exists(store_temp_path(store_)), c.temp_left);
    // Nothing is retried and nothing follows the failing step but closing what it opened.
    std::size_t failed_at = 0;
    while (failed_at < ops.calls.size() && ops.calls[failed_at].rfind(c.step, 0) != 0) ++failed_at;
    ASSERT_LT(failed_at, ops.calls.size());
    for (std::size_t i = failed_at + 1; i < ops.calls.size(); ++i) EXPECT_EQ(ops.calls[i], "close");

    // The next write, with the fault gone, replaces the store as usual.
    EXPECT_TRUE(write_store_file(store_, "newer text"));
    EXPECT_EQ(read_file(store_), "newer text");
    EXPECT_FALSE(fs::exists(store_temp_path(store_)));
}

INSTANTIATE_TEST_SUITE_P(Steps, WriteStepFails,
                         ::testing::Values(StepCase{"mkdir", false, false},
                                         StepCase{"open pluvo.json.tmp", false, false},
                                         StepCase{"write", false, true},
                                         StepCase{"fsync", false, true},
                                         StepCase{"close", false, true},
                                         StepCase{"rename", false, true},
                                         StepCase{"fsync dir", true, false}),
                         [](const ::testing::TestParamInfo<StepCase>& p) {
                             std::string n = p.param.step;
                             for (char& ch : n) {
                                 if (ch == ' ' || ch == '.') ch = '_';
                             }
                             return n;
                         });

// ---- A store this program reads only in part: kept whole before the first write ----

struct KeptCase {
    const char* name;
    std::string bytes;
    std::string held;  // what the line says the store held; empty when nothing is kept
    uint32_t version;  // as read, and as written back
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class KeptBeforeWrite : public DataFolder, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptBeforeWrite, WhatThisProgramWouldDropIsCopiedWholeBeforeTheFirstWriteOverIt) {
    const KeptCase& c = GetParam();
    write_file(store_, c.bytes);
    StoreKeeping keeping;
    std::string line = "not said";
    Store s = load_store(store_, default_file_ops(), &line, &keeping);
    EXPECT_EQ(line, "");  // it reads: nothing is set aside
    EXPECT_EQ(s.version, c.version);
    EXPECT_EQ(read_file(store_), c.bytes);

    s.day.entries.push_back({1741000000, 250, DrinkKind::water});
    std::string said = "not said";
    ASSERT_TRUE(clear_to_write(store_, keeping, said));
    if (c.held.empty()) {
        EXPECT_EQ(said, "");
        EXPECT_FALSE(fs::exists(bak_));
    } else {
        EXPECT_EQ(read_file(bak_), c.bytes);  // on disk whole before anything is written
        EXPECT_EQ(said, "pluvo: " + store_.string() + ": " + c.held + "; a copy of it was kept as " + bak_.string() +
                            " before Pluvo wrote over it");
    }
    ASSERT_TRUE(write_store_file(store_, write_store(s)));
    // Later writes copy nothing more.
    s.day.entries.push_back({1741000100, 150, DrinkKind::tea});
    EXPECT_TRUE(clear_to_write(store_, keeping, said));
    EXPECT_EQ(said, "");
    ASSERT_TRUE(write_store_file(store_, write_store(s)));
    EXPECT_FALSE(fs::exists(bak1_));
    // The format number is written back as it was read.
    EXPECT_EQ(load_store(store_).version, c.version);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, KeptBeforeWrite,
    ::testing::Values(
        KeptCase{"newerWithRecordsOfItsOwn", R"({"version":2,"profile":{"name":"Ada"},"days":[{"ml":250}]})",
                 "it was written by a newer Pluvo (format 2; this one knows 1)", 2},
        KeptCase{"newerWithKnownKeysOnly", R"({"version":3,"settings":{"goalMl":2000}})",
                 "it was written by a newer Pluvo (format 3; this one knows 1)", 3},
        KeptCase{"keysOfAnotherProgram", R"({"Version":1,"Settings":{"goalMl":2000},"Day":{}})",
                 "it holds Version, which this Pluvo does not know", 1},
        KeptCase{"aSettingOfANewerCopy", R"({"version":1,"settings":{"goalMl":2000,"theme":"dark"}})",
                 "it holds settings.theme, which this Pluvo does not know", 1},
        KeptCase{"aDrinkOfANewerCopy",
                 R"({"day":{"date":"2026-12-01","entries":[{"at":1,"ml":200,"kind":"lemonade"}]}})",
                 "it holds day.entries[0].kind \"lemonade\", which this Pluvo does not know", 1},
        KeptCase{"anOlderStore", R"({"version":1,"settings":{"goalMl":2000}})", "", 1},
        KeptCase{"theSequenceForm", R"([1,[2000,"oz"],["2026-12-01",1500,[[1,200,"tea"]]],[],true])", "", 1},
        KeptCase{"oneThisProgramWrote", write_store(Store{}), "", 1},
        KeptCase{"emptyObject", "{}", "", 1}),
    [](const ::testing::TestParamInfo<KeptCase>& p) { return std::string(p.param.name); });

// ---- Stores that stay whole under a fault: a full disk, a read-only folder ----

struct FaultCase {
    const char* name;
    std::string bytes;
    std::function<void(ScriptedOps&, const fs::path& store)> fault;
    bool moved;  // the store is moved aside at start-up (it did not read)
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const std::string kUnreadable = R"({"settings":{"goalMl":"lots"},"day":{"entries":[{"at":1,"ml":250}]}})";
const std::string kNewer = R"({"version":2,"settings":{"goalMl":2000},"cups":[1,2,3]})";

const auto kFullDisk = [](ScriptedOps& ops, const fs::path&) { ops.fail = "write"; };
const auto kReadOnly = [](ScriptedOps& ops, const fs::path&) { ops.read_only = true; };
const auto kThousandCopies = [](ScriptedOps&, const fs::path& store) {
    for (unsigned n = 0; n < 1000; ++n) write_file(store_backup_path(store, n), "an earlier copy");
};

class StoreUnderAFault : public DataFolder, public ::testing::WithParamInterface<FaultCase> {
protected:
    // The drinks of a run, each saved as the program saves: only once the store is clear to write.
    void drink(Store& s, StoreKeeping& keeping, FileOps& ops, int n) {
        for (int i = 0; i < n; ++i) {
            s.day.entries.push_back({1741000000 + i, 200, DrinkKind::water});
            std::string said;
            if (clear_to_write(store_, keeping, said, ops)) (void)write_store_file(store_, write_store(s), ops);
        }
    }
    // Every name in the folder but the store, its temporary file and the copies planted before.
    std::vector<std::string> others() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            if (name == "pluvo.json" || name == "pluvo.json.tmp") continue;
            if (read_file(e.path()) == "an earlier copy") continue;
            names.push_back(name);
        }
        return names;
    }
};

TEST_P(StoreUnderAFault, ItsBytesStayWholeThroughTheDrinksAndAfterTheFaultIsGone) {
    const FaultCase& c = GetParam();
    write_file(store_, c.bytes);
    ScriptedOps ops;
    c.fault(ops, store_);
    StoreKeeping keeping;
    Store s = load_store(store_, ops, nullptr, &keeping);
    drink(s, keeping, ops, 3);
    if (c.moved) {
        EXPECT_EQ(read_file(bak_), c.bytes);
        EXPECT_EQ(others(), std::vector<std::string>{"pluvo.json.bak"});
    } else {
        EXPECT_EQ(read_file(store_), c.bytes);  // not a byte written over it
        EXPECT_EQ(others(), std::vector<std::string>{}) << "a partial copy is removed";
    }

    // Space freed, the folder writable again: more drinks.
    ScriptedOps mended;
    drink(s, keeping, mended, 2);
    const std::vector<std::string> left = others();
    if (keeping.writeNothing) {
        EXPECT_EQ(read_file(store_), c.bytes) << "never written over in this run";
        EXPECT_TRUE(left.empty());
    } else {
        EXPECT_EQ(read_file(bak_), c.bytes);
        EXPECT_EQ(left, std::vector<std::string>{"pluvo.json.bak"});
        EXPECT_EQ(load_store(store_).day.entries.size(), s.day.entries.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StoreUnderAFault,
    ::testing::Values(FaultCase{"unreadableOnAFullDisk", kUnreadable, kFullDisk, true},
                      FaultCase{"unreadableInAReadOnlyFolder", kUnreadable, kReadOnly, false},
                      FaultCase{"unreadableBesideAThousandCopies", kUnreadable, kThousandCopies, false},
                      FaultCase{"newerOnAFullDisk", kNewer, kFullDisk, false},
                      FaultCase{"newerInAReadOnlyFolder", kNewer, kReadOnly, false}),
    [](const ::testing::TestParamInfo<FaultCase>& p) { return std::string(p.param.name); });

// A copy that cannot be made says so once, however many changes wait for it.
TEST_F(DataFolder, ACopyThatCannotBeMadeIsSaidOnce) {
    write_file(store_, kNewer);
    StoreKeeping keeping;
    (void)load_store(store_, default_file_ops(), nullptr, &keeping);
    ScriptedOps full;
    full.fail = "write";
    std::string said;
    EXPECT_FALSE(clear_to_write(store_, keeping, said, full));
    EXPECT_EQ(said, "pluvo: " + store_.string() +
                        ": it was written by a newer Pluvo (format 2; this one knows 1), and no copy of it can be kept "
                        "beside it (No space left on device); Pluvo does not write over it: changes stay in memory, "
                        "and the copy is tried again at each change");
    EXPECT_FALSE(clear_to_write(store_, keeping, said, full));
    EXPECT_EQ(said, "");
    EXPECT_FALSE(fs::exists(bak_));
}

}  // namespace
}  // namespace pluvo
