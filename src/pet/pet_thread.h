#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/pet_command.h"
#include "pet/pet.h"
#include "pet/pet_env.h"
#include "pet/pet_random.h"
#include "platform/channel.h"

namespace pluvo {
class Clock;
class Shell;
class Threads;
}  // namespace pluvo

namespace pluvo::pet {

// The thread "pluvo-pet" is a thin loop around the pet's state machine:
//   wait (on the channel, at most the state's wait) -> handle -> drain -> step.
// A message cuts any wait short, so a command shows within one tick.

// One turn of the loop. False when every sender is gone (nothing was stepped). The channel's
// clock and `env.now()` must be the same clock.
bool pet_loop_once(Pet& pet, PetEnvironment& env, Receiver<PetCommand>& commands);

// Turns the loop until every sender of the pet channel is gone.
void run_pet(Pet& pet, PetEnvironment& env, Receiver<PetCommand>& commands);

// Starts "pluvo-pet" on `env`; the error text when the thread cannot start (the program
// then runs without pet movement). The thread keeps `env` alive.
std::optional<std::string> start_pet_thread(Threads& threads, std::shared_ptr<PetEnvironment> env,
                                            Receiver<PetCommand> commands, PetStart start);

// The parts of the environment the shell and the clock already give: time, the random
// source (seeded from the wall clock when built), the window "pet" by label, showing and
// hiding it on the main thread, and the page's events. A desktop adapter adds the pointer,
// monitors, the window's rectangle, the hit test's flag and box, and the settings threads.
class ShellPetEnvironment : public PetEnvironment {
public:
    ShellPetEnvironment(Shell& shell, Clock& clock);

    Instant now() override;
    double random_unit() override;
    bool find_window() override;
    void set_visible(bool show) override;
    void emit(const std::string& name, const std::string& payload_json) override;

protected:
    Shell& shell_;
    Clock& clock_;

private:
    Xorshift64Star rng_;
};

}  // namespace pluvo::pet
