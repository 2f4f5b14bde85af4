/*
 * Tests DesktopPetEnvironment over the simulated shell, clock, threads and desktop. The fixture
 * opens a hidden "pet" page window and keeps its native handle, so desktop calls can be matched
 * against that window. A CompanionFlags value and a callback that records the settings it is given
 * take the place of the app's shared flags and settings store. The tests cover reading the pointer
 * once per clock step, placing and raising the window, handing hit boxes to the flags, and storing
 * the pet's place on a thread.
 */
#include "app/pet_desktop.h"

#include <gtest/gtest.h>

#include "support/sim_app.h"

namespace pluvo {
namespace {

class PetDesktop : public ::testing::Test {
protected:
    PetDesktop() {
        WindowSpec pet;
        pet.label = "pet";
        pet.page = "pet.html";
        pet.visible = false;
        sim.shell.open_page_window(pet);
        // The handle is read after the window opens, because the desktop's calls name the window
        // by this number.
        handle = *sim.shell.native_window_handle("pet");
    }
    testing::SimApp sim;
    CompanionFlags flags;
    std::vector<Settings> stored;
    DesktopPetEnvironment env{sim.shell, sim.clock, sim.threads, sim.desktop, flags,
                              [this](App&, Settings s) { stored.push_back(s); }};
    uint64_t handle = 0;
};

// Cursor and button read within one clock instant share a single pointer read. After the clock
// moves 16 ms, the next question reads again, so pointer_reads goes from 1 to 2.
TEST_F(PetDesktop, OneStepReadsThePointerOnce) {
    sim.desktop.set_pointer(120, 340, true);
    EXPECT_EQ(env.cursor().x, 120);
    EXPECT_TRUE(env.primary_button_down());
    EXPECT_EQ(sim.desktop.pointer_reads(), 1u);
    sim.clock.advance(std::chrono::milliseconds(16));
    sim.desktop.set_pointer(130, 340, false);
    EXPECT_FALSE(env.primary_button_down());
    EXPECT_EQ(env.cursor().x, 130);
    EXPECT_EQ(sim.desktop.pointer_reads(), 2u);
    // A failed reading is the origin with the button up.
    sim.clock.advance(std::chrono::milliseconds(16));
    sim.desktop.fail_pointer(true);
    EXPECT_EQ(env.cursor().x, 0);
    EXPECT_FALSE(env.primary_button_down());
}

TEST_F(PetDesktop, MovesItsWindowAndTellsTheHitTest) {
    // Placing the window is two desktop calls on the pet's handle: a place with position and size,
    // then a raise.
    env.set_window_rect(1600, 710, 300, 330);
    EXPECT_EQ(sim.desktop.calls(), (std::vector<std::string>{"place " + std::to_string(handle) + " 1600,710 300x330",
                                                             "raise " + std::to_string(handle)}));
    env.set_takes_input(true);
    EXPECT_TRUE(flags.petTakesInput);
    // The hit box is only written into the shared flags, where the hit test reads it.
    env.set_hit_box(pet::HitBox{true, 1, 2, 3, 4});
    EXPECT_TRUE(flags.petHitBox.present);
    EXPECT_EQ(flags.petHitBox.x1, 3);
    const pet::WorkArea area = env.work_area_at(10, 10);
    EXPECT_EQ(area.bottom, 1040);
    EXPECT_EQ(area.scale, 1.0);
}

TEST_F(PetDesktop, StoresThePlaceOnAThreadOfItsOwn) {
    // The app state is registered first so the thread body has an app to hand to the store
    // callback.
    sim.shell.register_app_state(sim.app);
    env.store_pet_place(Side::left, 0.25);
    // store_pet_place does not store right away. It queues an unnamed thread, and the settings
    // reach the callback only when that thread's body runs.
    auto t = sim.threads.take("");
    ASSERT_TRUE(t);
    t->body();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].petSide, Side::left);
    EXPECT_EQ(stored[0].petSpot, 0.25);
}

}  // namespace
}  // namespace pluvo
