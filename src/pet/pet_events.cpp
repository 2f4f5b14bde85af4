// The five events that tell the pet page what to draw. Each is sent only when its payload
// differs from the last one sent; the last one is remembered even when sending failed, so
// a resting pet causes no page traffic.

#include <cmath>

#include "model/json_writer.h"
#include "model/store_json.h"
#include "pet/pet.h"

namespace pluvo::pet {

namespace {

// Writes the side's name, or JSON null when there is no side, so the page's edge and handle
// payloads always carry the key.
void side_or_null(JsonWriter& w, std::optional<Side> side) {
    if (side) {
        w.value(side_name(*side));
    } else {
        w.null();
    }
}

// Skips the send when name, facing and px all equal the last pose; the pose is recorded after the
// emit even if the send was dropped, so it is not retried.
void send_pose(Pet& pet, PetEnvironment& env, const std::string& name, double px) {
    const int8_t dir = pet.facing;
    if (pet.lastPose && pet.lastPose->name == name && pet.lastPose->dir == dir && pet.lastPose->px == px) return;
    env.emit("pluvo:pose", write_pose_payload(name, dir, px));
    pet.lastPose = LastPose{name, dir, px};
}

}  // namespace

std::string write_pose_payload(const std::string& act, int8_t dir, double px) {
    JsonWriter w;
    w.begin_object().key("act").value(act).key("dir").value(dir).key("px").value(px).end_object();
    return w.take();
}

std::string write_dock_payload(Side edge, double along) {
    JsonWriter w;
    w.begin_object().key("edge").value(side_name(edge)).key("along").value(along).end_object();
    return w.take();
}

std::string write_handle_payload(const LastHandle& h) {
    JsonWriter w;
    w.begin_object().key("x").value(h.x).key("y").value(h.y).key("edge");
    side_or_null(w, h.side);
    w.key("along").value(h.along).end_object();
    return w.take();
}

std::string write_edge_payload(std::optional<Side> side, double near, bool dock) {
    JsonWriter w;
    w.begin_object().key("side");
    side_or_null(w, side);
    w.key("near").value(near).key("dock").value(dock).end_object();
    return w.take();
}

// A missing carry is sent as the literal null, which tells the page the carry has ended.
std::string write_pet_carry_payload(const std::optional<LastCarry>& carry) {
    if (!carry) return "null";
    JsonWriter w;
    w.begin_object().key("x").value(carry->x).key("y").value(carry->y).key("near").value(carry->near).end_object();
    return w.take();
}

// px is the pet's offset from the centre of a window of pet width, in unscaled pixels: with scale
// 2 and pet.x 30 physical pixels right of that centre, px is 15.
void emit_pose(Pet& pet, PetEnvironment& env, const std::string& name) {
    const double s = pet_area(pet, env).scale;
    const double left = pet_window_left(pet, env, kPetWidth * s);
    send_pose(pet, env, name, round_half_away((pet.x - (kPetWidth / 2 * s + left)) / s));
}

// Side poses are drawn at a fixed place, so px is always 0.
void emit_side_pose(Pet& pet, PetEnvironment& env, const std::string& name) { send_pose(pet, env, name, 0.0); }

// This and emit_handle send every time; their callers compare against lastDock or lastHandle
// before calling.
void emit_dock(PetEnvironment& env, Side side, double along) { env.emit("pluvo:dock", write_dock_payload(side, along)); }

void emit_handle(PetEnvironment& env, const LastHandle& payload) {
    env.emit("pluvo:handle", write_handle_payload(payload));
}

// near arrives already rounded by the caller, so small movements within one step send nothing new.
void emit_edge(Pet& pet, PetEnvironment& env, double near, std::optional<Side> side, bool dock) {
    if (pet.lastEdge && pet.lastEdge->near == near && pet.lastEdge->side == side && pet.lastEdge->dock == dock) {
        return;
    }
    env.emit("pluvo:edge", write_edge_payload(side, near, dock));
    pet.lastEdge = LastEdge{near, side, dock};
}

void emit_pet_carry(Pet& pet, PetEnvironment& env) {
    std::optional<LastCarry> payload;
    if (pet.carrying) {
        const WorkArea wa = primary_area(env);
        const double s = wa.scale;
        // x and y are relative to the work area's top-left corner in unscaled pixels; near is
        // rounded to hundredths, so 0.4567 becomes 0.46.
        payload = LastCarry{round_half_away((pet.x - wa.left) / s), round_half_away((pet.y - wa.top) / s),
                            round_half_away(pet.near * 100) / 100};
    }
    // Equal when both are absent or both hold the same three values, so ending a carry sends one
    // null and later calls send nothing.
    const bool same = payload.has_value() == pet.lastCarry.has_value() &&
                      (!payload || (payload->x == pet.lastCarry->x && payload->y == pet.lastCarry->y &&
                                    payload->near == pet.lastCarry->near));
    if (same) return;
    env.emit("pluvo:pet-carry", write_pet_carry_payload(payload));
    pet.lastCarry = payload;
}

}  // namespace pluvo::pet
