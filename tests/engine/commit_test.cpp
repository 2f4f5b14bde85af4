#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/app_parts.h"
#include "engine/app_state.h"
#include "model/store_file.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_shell.h"
#include "support/fake_parts.h"
#include "support/temp_dir.h"

namespace pluvo {
namespace {

// An App on the sim backend whose store writes are recorded (and can be made to fail).
class CommitTest : public ::testing::Test {
protected:
    CommitTest() {
        auto [wake_tx, wake_rx] = wake_channel(clock_);
        auto [pet_tx, pet_rx] = channel<PetCommand>(clock_);
        wake_rx_ = std::move(wake_rx);
        pet_rx_ = std::move(pet_rx);
        Platform p;
        p.clock = &clock_;
        p.shell = &shell_;
        writer_.on_write = [this](const std::filesystem::path&, const std::string& text) {
            writes_.push_back(text);
            return !fail_writes_;
        };
        app_ = std::make_unique<App>(p, Store{}, "/nonexistent/pluvo.json", wake_tx, pet_tx,
                                     AppParts{actions_, companions_, dashboard_, writer_});
        tray_.on_refresh = [this](App&, const StateSnapshot&) { ++tray_refreshes_; };
        app_->trayView = &tray_;
    }

    void commit() {
        auto guard = lock_state(*app_);
        save_and_publish(*app_, app_->state);
    }
    std::size_t state_events() {
        std::size_t n = 0;
        for (const auto& e : shell_.events()) n += e.name == "pluvo:state" && e.target.empty();
        return n;
    }

    sim::SimClock clock_{1'780'000'000};
    sim::SimShell shell_;
    testing::FakeActions actions_;
    testing::FakeCompanions companions_;
    testing::FakeDashboard dashboard_;
    testing::FakeStoreWriter writer_;
    testing::FakeTrayView tray_;
    Receiver<Wake> wake_rx_;
    Receiver<PetCommand> pet_rx_;
    std::unique_ptr<App> app_;
    std::vector<std::string> writes_;
    bool fail_writes_ = false;
    int tray_refreshes_ = 0;
};

TEST_F(CommitTest, FirstCommitWritesAndPublishesThenNothingUntilAChange) {
    commit();
    EXPECT_EQ(writes_.size(), 1u);
    EXPECT_EQ(state_events(), 1u);
    EXPECT_EQ(tray_refreshes_, 1);  // on the main thread: ran before save_and_publish returned

    commit();
    EXPECT_EQ(writes_.size(), 1u);
    EXPECT_EQ(state_events(), 1u);
    EXPECT_EQ(tray_refreshes_, 1);

    {
        auto guard = lock_state(*app_);
        app_->state.store.day.entries.push_back(Entry{clock_.unix(), 250, DrinkKind::water});
        save_and_publish(*app_, app_->state);
    }
    EXPECT_EQ(writes_.size(), 2u);
    EXPECT_EQ(state_events(), 2u);
}

// The user sees nothing, but standard error says once when saving starts failing and once
// when it works again, however many commits retry in between.
TEST_F(CommitTest, SavesThatStartAndStopFailingSayEachOnce) {
    const auto add_drink = [this] {
        auto guard = lock_state(*app_);
        app_->state.store.day.entries.push_back(Entry{clock_.unix(), 250, DrinkKind::water});
        save_and_publish(*app_, app_->state);
    };
    ::testing::internal::CaptureStderr();
    commit();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    fail_writes_ = true;
    ::testing::internal::CaptureStderr();
    add_drink();
    commit();
    add_drink();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "pluvo: cannot save /nonexistent/pluvo.json; changes stay in memory and saving is retried\n");
    EXPECT_EQ(writes_.size(), 4u);  // every commit retried
    EXPECT_TRUE(app_->state.saveFailing);

    fail_writes_ = false;
    ::testing::internal::CaptureStderr();
    commit();
    commit();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "pluvo: saving /nonexistent/pluvo.json works again\n");
    EXPECT_EQ(writes_.size(), 5u);
    EXPECT_FALSE(app_->state.saveFailing);
}

// A day grown past what a store may be written at: every drink stays in memory, the file keeps
// the last store written (which reads back), and standard error says why, once.
TEST_F(CommitTest, AStoreTooLargeToWriteStaysInMemoryAndSaysWhy) {
    testing::TempDir dir{"commit"};
    const std::filesystem::path path = dir.path() / "pluvo.json";
    auto [wake_tx, wake_rx] = wake_channel(clock_);
    auto [pet_tx, pet_rx] = channel<PetCommand>(clock_);
    App app(app_->platform, Store{}, path, wake_tx, pet_tx,
            AppParts{actions_, companions_, dashboard_, store_file_writer()});
    const auto commit_on = [&app] {
        auto guard = lock_state(app);
        save_and_publish(app, app.state);
    };
    commit_on();
    const std::size_t drinks = kMaxStoreWriteBytes / 40 + 1;
    app.state.store.day.entries.assign(drinks, Entry{clock_.unix(), 30, DrinkKind::water});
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

TEST_F(CommitTest, RuntimeOnlyChangePublishesWithoutWriting) {
    commit();
    {
        auto guard = lock_state(*app_);
        app_->state.newsAt = "island";
        save_and_publish(*app_, app_->state);
    }
    EXPECT_EQ(writes_.size(), 1u);
    EXPECT_EQ(state_events(), 2u);
    EXPECT_EQ(tray_refreshes_, 2);
}

TEST_F(CommitTest, FailedWriteIsRetriedByTheNextCommit) {
    fail_writes_ = true;
    commit();
    commit();
    EXPECT_EQ(writes_.size(), 2u);  // nothing reached the disk, so the second commit tries again
    fail_writes_ = false;
    commit();
    EXPECT_EQ(writes_.size(), 3u);
    commit();
    EXPECT_EQ(writes_.size(), 3u);
    EXPECT_EQ(writes_[0], writes_[2]);
}

TEST_F(CommitTest, EmptiedLastEmittedForcesAPublish) {
    commit();
    {
        auto guard = lock_state(*app_);
        app_->state.lastEmitted.clear();
        save_and_publish(*app_, app_->state);
    }
    EXPECT_EQ(state_events(), 2u);
    EXPECT_EQ(writes_.size(), 1u);
}

TEST_F(CommitTest, FailedEmitIsNotRepeatedForTheSameSnapshot) {
    shell_.fail_emits("window gone");
    commit();
    shell_.fail_emits(std::nullopt);
    commit();
    EXPECT_EQ(state_events(), 0u);
}

TEST_F(CommitTest, CommitOffTheMainThreadQueuesTheTrayRefresh) {
    std::thread engine([this] { commit(); });
    engine.join();
    EXPECT_EQ(state_events(), 1u);
    EXPECT_EQ(tray_refreshes_, 0);
    EXPECT_EQ(shell_.run_main_jobs(), 1u);
    EXPECT_EQ(tray_refreshes_, 1);
}

TEST_F(CommitTest, WakesCollapseAndSendsNeverBlock) {
    wake_engine(*app_);
    wake_engine(*app_);
    wake_engine(*app_);
    EXPECT_EQ(wake_rx_.try_recv().status, RecvStatus::Message);
    EXPECT_EQ(wake_rx_.try_recv().status, RecvStatus::Timeout);

    send_pet_command(*app_, pet_command::Drank{});
    send_pet_command(*app_, pet_command::Sleepy{true});
    EXPECT_EQ(*pet_rx_.try_recv().value, PetCommand{pet_command::Drank{}});
    EXPECT_EQ(*pet_rx_.try_recv().value, PetCommand{pet_command::Sleepy{true}});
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
