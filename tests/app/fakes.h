#pragma once

// Fakes of the start-at-sign-in and global-shortcut components, and a log that keeps the
// order of effects across every sink a settings change reaches.

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/pet_command.h"
#include "model/result.h"
#include "platform/channel.h"
#include "platform/global_shortcut.h"
#include "platform/key_combination.h"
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

// A shortcut service that refuses the combinations it is told are taken.
class FakeShortcuts final : public GlobalShortcuts {
  public:
    explicit FakeShortcuts(std::function<void(std::string)> log = {}) : log_(std::move(log)) {}

    void set_handler(Handler handler) override { handler_ = std::move(handler); }
    std::optional<std::string> register_shortcut(const KeyCombination& combo) override {
        note("register " + accelerator_text(combo));
        if (taken_.count(accelerator_text(combo)) != 0) return shortcut_taken_message(combo);
        if (!shortcut_registered(combo)) registered_.push_back(combo);
        return std::nullopt;
    }
    std::optional<std::string> unregister_shortcut(const KeyCombination& combo) override {
        note("unregister " + accelerator_text(combo));
        const auto it = std::find(registered_.begin(), registered_.end(), combo);
        if (it == registered_.end()) return std::string("not registered");
        registered_.erase(it);
        return std::nullopt;
    }
    bool shortcut_registered(const KeyCombination& combo) override {
        return std::find(registered_.begin(), registered_.end(), combo) != registered_.end();
    }

    // Another program holds these keys.
    void take(const std::string& accelerator) { taken_[accelerator] = true; }
    // Registered as if by an earlier call, without a log entry.
    void preload(const KeyCombination& combo) { registered_.push_back(combo); }
    std::vector<std::string> registered() const {
        std::vector<std::string> out;
        for (const auto& c : registered_) out.push_back(accelerator_text(c));
        return out;
    }
    std::vector<std::string> calls() const { return calls_; }

  private:
    void note(std::string call) {
        if (log_) log_(call);
        calls_.push_back(std::move(call));
    }
    std::function<void(std::string)> log_;
    Handler handler_;
    std::vector<KeyCombination> registered_;
    std::map<std::string, bool> taken_;
    std::vector<std::string> calls_;
};

// A start-at-sign-in registration whose query can be made to fail.
class FakeAutostart final : public StartAtSignIn {
  public:
    explicit FakeAutostart(std::function<void(std::string)> log = {}) : log_(std::move(log)) {}

    Result<bool> start_at_sign_in_enabled() override {
        if (queryFails) return make_error("cannot read the registration");
        return enabled;
    }
    std::optional<std::string> enable_start_at_sign_in() override {
        note("enable");
        enabled = true;
        return std::nullopt;
    }
    std::optional<std::string> disable_start_at_sign_in() override {
        note("disable");
        enabled = false;
        return std::nullopt;
    }

    bool enabled = false;
    bool queryFails = false;
    std::vector<std::string> calls;

  private:
    void note(const std::string& call) {
        if (log_) log_("autostart " + call);
        calls.push_back(call);
    }
    std::function<void(std::string)> log_;
};

inline KeyCombination combo(const std::string& text) {
    return parse_shortcut(text).value();
}

}  // namespace pluvo::testing
