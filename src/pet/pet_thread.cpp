/*
 * Runs the pet on its own thread. Each turn of the loop waits on the command channel for at most
 * the time the current state asks for, handles that command and any others already queued, then
 * advances the state machine by one step. pet_wait sets the length of the wait from the state: 16
 * ms for the moving states, up to the rest deadline for the resting ones, and 60 s when hidden or
 * tucked. pet_step caps the time step so that a late wake-up never moves the pet far, then calls
 * the step function for the state. ShellPetEnvironment answers the time, random, window and event
 * calls from the shell and clock it holds.
 */
#include "pet/pet_thread.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/clock.h"
#include "platform/shell.h"
#include "platform/threads.h"

namespace pluvo::pet {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr double kLongestDt = 0.05;
const char* const kLabel = "pet";

}  // namespace

Duration pet_wait(const Pet& pet, Instant now) {
    switch (pet.state.kind) {
        case Kind::Hidden:
        case Kind::Tucked: return seconds(60);
        case Kind::Stand:
        case Kind::Sit:
        case Kind::Sleep:
        // A deadline already passed gives a 20 ms wait. A deadline 45 s away gives a 20 s wait,
        // after which the wait is worked out again.
        case Kind::Land: return std::clamp<Duration>(pet.deadline - now, milliseconds(20), seconds(20));
        case Kind::Walk: return milliseconds(66);
        case Kind::Peeking: return milliseconds(50);
        // Wakes at the retreat's end time, but never sooner than 16 ms from now.
        case Kind::Retreating: return std::max<Duration>(pet.state.until - now, milliseconds(16));
        case Kind::Grabbed:
        case Kind::Drag:
        case Kind::Fall:
        case Kind::TuckedGrab:
        case Kind::Handle:
        case Kind::Docking: return milliseconds(16);
    }
    // Reached only by a kind value outside the cases above.
    return seconds(60);
}

void pet_step(Pet& pet, PetEnvironment& env) {
    const Instant now = env.now();
    // A late wake-up never makes the pet jump.
    const double dt = std::min(seconds_between(now, pet.lastStep), kLongestDt);
    pet.lastStep = now;
    switch (pet.state.kind) {
        case Kind::Hidden: break;
        case Kind::Stand:
        case Kind::Sit:
        case Kind::Sleep:
        case Kind::Land:
            rest_step(pet, env);
            // When the rest deadline has passed: a sleepy, sleeping pet checks again in 30 s; a
            // pet whose card is shown waits 10 s more; any other pet picks its next action.
            if (now < pet.deadline) break;
            if (pet.state.kind == Kind::Sleep && pet.sleepy) {
                pet.deadline = now + seconds(30);
            } else if (pet.cardShown) {
                pet.deadline = now + seconds(10);
            } else {
                choose_idle(pet, env);
            }
            break;
        case Kind::Walk: walk_step(pet, env, dt); break;
        case Kind::Grabbed: grabbed_step(pet, env); break;
        case Kind::Drag: drag_step(pet, env); break;
        case Kind::Fall: fall_step(pet, env, dt); break;
        case Kind::Tucked: dock_window(pet, env, false); break;
        case Kind::Peeking: peeking_step(pet, env); break;
        case Kind::Retreating: retreating_step(pet, env); break;
        case Kind::TuckedGrab: tucked_grab_step(pet, env); break;
        case Kind::Handle: handle_step(pet, env); break;
        case Kind::Docking: docking_step(pet, env); break;
    }
}

bool pet_loop_once(Pet& pet, PetEnvironment& env, Receiver<PetCommand>& commands) {
    // A command ends the wait early. Disconnected comes only when the queue is empty and no sender
    // is left, so the loop stops without stepping. A timeout carries no value and goes straight to
    // the step.
    Received<PetCommand> first = commands.recv_timeout(pet_wait(pet, env.now()));
    if (first.status == RecvStatus::Disconnected) return false;
    if (first.value) handle_pet_command(pet, env, *first.value);
    // Handles every command already queued before the single step, so a burst of commands costs
    // one turn.
    for (;;) {
        Received<PetCommand> more = commands.try_recv();
        if (!more.value) break;
        handle_pet_command(pet, env, *more.value);
    }
    pet_step(pet, env);
    return true;
}

void run_pet(Pet& pet, PetEnvironment& env, Receiver<PetCommand>& commands) {
    while (pet_loop_once(pet, env, commands)) {
    }
    // Once the loop has stopped, the window flag and the drag samples are cleared.
    pet.window = false;
    pet.samples.clear();
}

std::optional<std::string> start_pet_thread(Threads& threads, std::shared_ptr<PetEnvironment> env,
                                            Receiver<PetCommand> commands, PetStart start) {
    // Receiver cannot be copied. Holding it in a shared_ptr lets the thread's lambda capture it by
    // copy. The Pet itself is built on the new thread.
    auto receiver = std::make_shared<Receiver<PetCommand>>(std::move(commands));
    return threads.spawn_thread("pluvo-pet", 0, [env = std::move(env), receiver, start] {
        Pet pet = new_pet(start, env->now());
        run_pet(pet, *env, *receiver);
    });
}

ShellPetEnvironment::ShellPetEnvironment(Shell& shell, Clock& clock)
    : shell_(shell), clock_(clock), rng_([&clock] {
          const LocalNow t = clock.local_now();
          return pet_seed(t.unix, t.nanos);
      }()) {}

Instant ShellPetEnvironment::now() { return clock_.instant_now(); }

double ShellPetEnvironment::random_unit() { return rng_.next_unit(); }

bool ShellPetEnvironment::find_window() { return shell_.find_window(kLabel); }

void ShellPetEnvironment::set_visible(bool show) {
    // The job runs later, on the main thread, so it captures the shell by pointer. It looks the
    // window up again there and does nothing when the window is gone. Results are ignored.
    Shell* shell = &shell_;
    (void)shell_.post_to_main_thread([shell, show] {
        if (!shell->find_window(kLabel)) return;
        (void)(show ? shell->show_window(kLabel) : shell->hide_window(kLabel));
    });
}

void ShellPetEnvironment::emit(const std::string& name, const std::string& payload_json) {
    (void)shell_.emit_event_to(kLabel, name, payload_json);
}

}  // namespace pluvo::pet
