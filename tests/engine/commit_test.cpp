#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/app_parts.h"
#include "engine/commit.h"
#include "model/store_file.h"
#include "support/files.h"
#include "support/sim_app.h"
#include "support/temp_dir.h"

namespace pluvo {
namespace {

// An App on the sim backend whose store writes are recorded (and can be made to fail), with
// a tray that counts its refreshes.
class CommitTest : public ::testing::Test {
protected:
    CommitTest() {
        tray_.on_refresh = [this](App&, const StateSnapshot&) { ++tray_refreshes_; };
        sim_.app->trayView = &tray_;
    }

    void commit() {
        auto guard = lock_state(*sim_.app);
        save_and_publish(*sim_.app, sim_.app->state);
    }
    std::size_t state_events() {
        std::size_t n = 0;
        for (const auto& e : sim_.shell.events()) n += e.name == "pluvo:state" && e.target.empty();
        return n;
    }

    // An App of the same sim backend whose store is the real file at `path`.
    std::unique_ptr<App> app_on(const std::filesystem::path& path) {
        auto [wake_tx, wake_rx] = wake_channel(sim_.clock);
        auto [pet_tx, pet_rx] = channel<PetCommand>(sim_.clock);
        return std::make_unique<App>(sim_.app->platform, Store{}, path, wake_tx, pet_tx,
                                     AppParts{sim_.actions, sim_.companions, sim_.dashboard, store_file_writer()});
    }

    testing::SimApp sim_{Store{}, 1'780'000'000};
    testing::FakeTrayView tray_;
    int tray_refreshes_ = 0;
};

TEST_F(CommitTest, FirstCommitWritesAndPublishesThenNothingUntilAChange) {
    commit();
    EXPECT_EQ(sim_.writes.size(), 1u);
    EXPECT_EQ(state_events(), 1u);
    EXPECT_EQ(tray_refreshes_, 1);  // on the main thread: ran before save_and_publish returned

    commit();
    EXPECT_EQ(sim_.writes.size(), 1u);
    EXPECT_EQ(state_events(), 1u);
    EXPECT_EQ(tray_refreshes_, 1);

    {
        auto guard = lock_state(*sim_.app);
        sim_.app->state.store.day.entries.push_back(Entry{sim_.clock.unix(), 250, DrinkKind::water});
        save_and_publish(*sim_.app, sim_.app->state);
    }
    EXPECT_EQ(sim_.writes.size(), 2u);
    EXPECT_EQ(state_events(), 2u);
}

// The user sees nothing, but standard error says once when saving starts failing and once
// when it works again, however many commits retry in between.
TEST_F(CommitTest, SavesThatStartAndStopFailingSayEachOnce) {
    const auto add_drink = [this] {
        auto guard = lock_state(*sim_.app);
        sim_.app->state.store.day.entries.push_back(Entry{sim_.clock.unix(), 250, DrinkKind::water});
        save_and_publish(*sim_.app, sim_.app->state);
    };
    ::testing::internal::CaptureStderr();
    commit();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    sim_.fail_writes = true;
    ::testing::internal::CaptureStderr();
    add_drink();
    commit();
    add_drink();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "pluvo: cannot save /nonexistent/pluvo.json; changes stay in memory and saving is retried\n");
    EXPECT_EQ(sim_.writes.size(), 4u);  // every commit retried
    EXPECT_TRUE(sim_.app->state.saveFailing);

    sim_.fail_writes = false;
    ::testing::internal::CaptureStderr();
    commit();
    commit();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "pluvo: saving /nonexistent/pluvo.json works again\n");
    EXPECT_EQ(sim_.writes.size(), 5u);
    EXPECT_FALSE(sim_.app->state.saveFailing);
}

// A day grown past what a store may be written at: every drink stays in memory, the file keeps
// the last store written (which reads back), and standard error says why, once.
TEST_F(CommitTest, AStoreTooLargeToWriteStaysInMemoryAndSaysWhy) {
    testing::TempDir dir{"commit"};
    const std::filesystem::path path = dir.path() / "pluvo.json";
    std::unique_ptr<App> owned = app_on(path);
    App& app = *owned;
    const auto commit_on = [&app] {
        auto guard = lock_state(app);
        save_and_publish(app, app.state);
    };
    commit_on();
    const std::size_t drinks = kMaxStoreWriteBytes / 40 + 1;
    app.state.store.day.entries.assign(drinks, Entry{sim_.clock.unix(), 30, DrinkKind::water});
    ::testing::internal::CaptureStderr();
    commit_on();
    commit_on();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "pluvo: cannot save " + path.string() +
                  " (it would be larger than a store may be, 8 MiB); changes stay in memory and saving is retried\n");
    EXPECT_EQ(app.state.store.day.entries.size(), drinks);
    EXPECT_EQ(load_store(path), Store{});

    app.state.store.day.entries.resize(10);  // undone: small enough again
    ::testing::internal::CaptureStderr();
    commit_on();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "pluvo: saving " + path.string() + " works again\n");
    EXPECT_EQ(load_store(path).day.entries.size(), 10u);
}

// The store found at start-up stays whole: one from a newer program is copied aside before the
// first write over it, saying so once; one that could not be set aside is never written over,
// and nothing more is said than start-up said, however many drinks follow.
TEST_F(CommitTest, TheStoreFoundAtStartUpStaysWholeUntilItIsKept) {
    const std::string newer = R"({"version":2,"settings":{"goalMl":2000},"cups":[1,2,3]})";
    const std::string unreadable = "{\"settings\":";
    for (const bool can_be_kept : {true, false}) {
        SCOPED_TRACE(can_be_kept ? "a newer store" : "a store that could not be set aside");
        testing::TempDir dir{"commit"};
        const std::filesystem::path path = dir.path() / "pluvo.json";
        const std::filesystem::path bak = store_backup_path(path);
        testing::write_file(path, can_be_kept ? newer : unreadable);
        std::unique_ptr<App> app = app_on(path);
        {
            auto guard = lock_state(*app);
            if (can_be_kept) {
                app->state.store = load_store(path, default_file_ops(), nullptr, &app->state.storeKeeping);
            } else {
                app->state.storeKeeping.writeNothing = true;  // what loading says when the move fails
            }
        }
        ::testing::internal::CaptureStderr();
        for (int i = 0; i < 3; ++i) {
            pluvo::commit(*app, [&](AppState& state) {
                state.store.day.entries.push_back(Entry{sim_.clock.unix() + i, 250, DrinkKind::water});
            });
        }
        const std::string said = ::testing::internal::GetCapturedStderr();
        auto guard = lock_state(*app);
        EXPECT_EQ(app->state.store.day.entries.size(), 3u);
        if (can_be_kept) {
            EXPECT_EQ(said, "pluvo: " + path.string() +
                                ": it was written by a newer Pluvo (format 2; this one knows 1); a copy of it was kept as " +
                                bak.string() + " before Pluvo wrote over it\n");
            EXPECT_EQ(testing::read_file(bak), newer);
            const Store saved = load_store(path);
            EXPECT_EQ(saved.version, 2u);
            EXPECT_EQ(saved.day.entries.size(), 3u);
            EXPECT_FALSE(app->state.saveFailing);
        } else {
            EXPECT_EQ(said, "");
            EXPECT_EQ(testing::read_file(path), unreadable);
            EXPECT_FALSE(std::filesystem::exists(bak));
            EXPECT_TRUE(app->state.saveFailing);  // an exit says that the changes are lost
        }
    }
}

TEST_F(CommitTest, RuntimeOnlyChangePublishesWithoutWriting) {
    commit();
    {
        auto guard = lock_state(*sim_.app);
        sim_.app->state.newsAt = "island";
        save_and_publish(*sim_.app, sim_.app->state);
    }
    EXPECT_EQ(sim_.writes.size(), 1u);
    EXPECT_EQ(state_events(), 2u);
    EXPECT_EQ(tray_refreshes_, 2);
}

TEST_F(CommitTest, FailedWriteIsRetriedByTheNextCommit) {
    sim_.fail_writes = true;
    commit();
    commit();
    EXPECT_EQ(sim_.writes.size(), 2u);  // nothing reached the disk, so the second commit tries again
    sim_.fail_writes = false;
    commit();
    EXPECT_EQ(sim_.writes.size(), 3u);
    commit();
    EXPECT_EQ(sim_.writes.size(), 3u);
    EXPECT_EQ(sim_.writes[0], sim_.writes[2]);
}

TEST_F(CommitTest, EmptiedLastEmittedForcesAPublish) {
    commit();
    {
        auto guard = lock_state(*sim_.app);
        sim_.app->state.lastEmitted.clear();
        save_and_publish(*sim_.app, sim_.app->state);
    }
    EXPECT_EQ(state_events(), 2u);
    EXPECT_EQ(sim_.writes.size(), 1u);
}

TEST_F(CommitTest, FailedEmitIsNotRepeatedForTheSameSnapshot) {
    sim_.shell.fail_emits("window gone");
    commit();
    sim_.shell.fail_emits(std::nullopt);
    commit();
    EXPECT_EQ(state_events(), 0u);
}

TEST_F(CommitTest, CommitOffTheMainThreadQueuesTheTrayRefresh) {
    std::thread engine([this] { commit(); });
    engine.join();
    EXPECT_EQ(state_events(), 1u);
    EXPECT_EQ(tray_refreshes_, 0);
    EXPECT_EQ(sim_.shell.run_main_jobs(), 1u);
    EXPECT_EQ(tray_refreshes_, 1);
}

TEST_F(CommitTest, WakesCollapseAndSendsNeverBlock) {
    wake_engine(*sim_.app);
    wake_engine(*sim_.app);
    wake_engine(*sim_.app);
    EXPECT_EQ(sim_.wake.try_recv().status, RecvStatus::Message);
    EXPECT_EQ(sim_.wake.try_recv().status, RecvStatus::Timeout);

    send_pet_command(*sim_.app, pet_command::Drank{});
    send_pet_command(*sim_.app, pet_command::Sleepy{true});
    EXPECT_EQ(*sim_.pets.try_recv().value, PetCommand{pet_command::Drank{}});
    EXPECT_EQ(*sim_.pets.try_recv().value, PetCommand{pet_command::Sleepy{true}});
}

// The one order of a change: the change runs under the state lock, is saved and published
// before the lock goes, and the engine is woken after it.
TEST_F(CommitTest, ACommitChangesSavesPublishesThenWakesTheEngine) {
    bool locked_during_change = false;
    pluvo::commit(*sim_.app, [&](AppState& state) {
        std::unique_lock probe(sim_.app->state_mutex, std::try_to_lock);
        locked_during_change = !probe.owns_lock();
        state.store.day.paused = true;
    });
    EXPECT_TRUE(locked_during_change);
    ASSERT_EQ(sim_.writes.size(), 1u);
    EXPECT_NE(sim_.writes[0].find(R"("paused":true)"), std::string::npos);
    EXPECT_EQ(state_events(), 1u);
    EXPECT_EQ(sim_.wake.try_recv().status, RecvStatus::Message);
    EXPECT_EQ(sim_.wake.try_recv().status, RecvStatus::Timeout);
    std::unique_lock after(sim_.app->state_mutex, std::try_to_lock);
    EXPECT_TRUE(after.owns_lock());
}

TEST(Channel, TimedWaitRunsOnVirtualTime) {
    sim::SimClock clock;
    auto [tx, rx] = channel<int>(clock);
    const Instant before = clock.instant_now();
    EXPECT_EQ(rx.recv_timeout(std::chrono::seconds(15)).status, RecvStatus::Timeout);
    EXPECT_EQ(clock.instant_now() - before, std::chrono::seconds(15));
    tx.send(7);
    auto got = rx.recv_timeout(std::chrono::seconds(15));
    EXPECT_EQ(got.status, RecvStatus::Message);
    EXPECT_EQ(*got.value, 7);
    EXPECT_EQ(clock.instant_now() - before, std::chrono::seconds(15));
}

TEST(Channel, ReceiverSeesDisconnectWhenEverySenderIsGone) {
    sim::SimClock clock;
    auto [tx, rx] = channel<int>(clock);
    {
        auto copy = tx;
        auto moved = std::move(tx);
    }
    EXPECT_EQ(rx.recv().status, RecvStatus::Disconnected);
}

}  // namespace
}  // namespace pluvo
