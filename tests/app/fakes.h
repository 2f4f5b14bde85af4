#pragma once

// A log that keeps the order of effects across every sink a settings change reaches, and
// helpers for the sim shortcut and start-at-sign-in components.

#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "engine/pet_command.h"
#include "platform/channel.h"
#include "platform/key_combination.h"
#include "platform/sim/sim_autostart.h"
#include "platform/sim/sim_global_shortcut.h"
#include "support/sim_app.h"

namespace pluvo::testing {

// The name of a pet command's kind, as the effect log writes it.
inline std::string pet_command_name(const PetCommand& c) {
    static constexpr const char* kNames[] = {"Sync",    "ShowPet", "Grab",     "CardOpen", "Drank",
                                             "Sleepy",  "Hush",    "Thirsty",  "Energy",   "Call",
                                             "Throw",   "SidePeek", "Retreat", "Spot",     "Tuck"};
    static_assert(std::size(kNames) == std::variant_size_v<PetCommand>);
    return kNames[c.index()];
}

// One ordered record of what happened. Before each entry it moves over what the engine's
// wake channel and the pet channel received since, so their messages keep their place.
class EffectLog {
  public:
    explicit EffectLog(SimApp& sim) : sim_(sim) {}

    void add(std::string entry) {
        drain();
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> take() {
        drain();
        auto out = std::move(entries_);
        entries_.clear();
        return out;
    }

  private:
    void drain() {
        while (sim_.wake.try_recv().status == RecvStatus::Message) entries_.push_back("wake");
        for (const PetCommand& c : sim_.take_pet_commands())
            entries_.push_back("pet " + pet_command_name(c));
    }
    SimApp& sim_;
    std::vector<std::string> entries_;
};

// The accelerator texts of registered combinations, in their order.
inline std::vector<std::string> accelerators(const std::vector<KeyCombination>& combos) {
    std::vector<std::string> out;
    for (const KeyCombination& c : combos) out.push_back(accelerator_text(c));
    return out;
}

inline KeyCombination combo(const std::string& text) {
    return parse_shortcut(text).value();
}

}  // namespace pluvo::testing
