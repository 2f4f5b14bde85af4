// The pet's stand-in: draws the pet where the core's events put it, in flat colours a test
// can find in a screenshot, and grabs it on a press, as the real page does.
//   resting or walking: blue; dragged or in the air: yellow; landed after a throw: green
//   when it bounced on the way, orange when it did not (until the next drag); at the screen
//   edge (peek, handle): purple, over the handle's strip.
const handler = window.webkit?.messageHandlers?.pluvo;
const post = (message) => (handler ? handler.postMessage(message) : Promise.reject("no core")).catch(() => undefined);

const COLOURS = { rest: "#0074d9", air: "#ffdc00", bounced: "#2ecc40", flat: "#ff851b", edge: "#b10dc9" };
const SIDE_ACTS = ["tucked", "side", "sideout", "handle"];

const body = document.createElement("div");
Object.assign(body.style, { position: "fixed", width: "88px", height: "88px", borderRadius: "44px" });
document.body.appendChild(body);

const pet = { act: "stand", px: 0, carry: null, dock: null, handle: null, bounced: false, landed: null };

function draw() {
  const s = body.style;
  s.left = s.top = s.bottom = "";
  s.width = s.height = "88px";
  if (SIDE_ACTS.includes(pet.act)) {
    s.background = COLOURS.edge;
    if (pet.act === "handle" && pet.handle) {
      const across = pet.handle.edge === "left" || pet.handle.edge === "right";
      s.width = across ? "24px" : "76px";
      s.height = across ? "76px" : "24px";
      s.left = `${pet.handle.x - (across ? 12 : 38)}px`;
      s.top = `${pet.handle.y - (across ? 38 : 12)}px`;
    } else if (pet.dock) {
      const across = pet.dock.edge === "left" || pet.dock.edge === "right";
      s.width = across ? "24px" : "76px";
      s.height = across ? "76px" : "24px";
      if (across) {
        s.top = `${pet.dock.along - 38}px`;
        s.left = pet.dock.edge === "left" ? "0px" : `${window.innerWidth - 24}px`;
      } else {
        s.left = `${pet.dock.along - 38}px`;
        s.top = pet.dock.edge === "top" ? "0px" : `${window.innerHeight - 24}px`;
      }
    }
    return;
  }
  if (pet.carry) {
    s.left = `${pet.carry.x - 44}px`;
    s.top = `${pet.carry.y - 88}px`;
  } else {
    s.left = `${window.innerWidth / 2 + pet.px - 44}px`;
    s.bottom = "0px";
  }
  const inAir = ["drag", "fall", "bounce", "dock"].includes(pet.act);
  s.background = inAir ? COLOURS.air : pet.landed ?? COLOURS.rest;
}

const previous = window.__pluvoEvent;
window.__pluvoEvent = (name, payloadJson) => {
  if (typeof previous === "function") previous(name, payloadJson);
  const p = JSON.parse(payloadJson);
  if (name === "pluvo:pose") {
    if (p.act === "drag") {
      pet.bounced = false;
      pet.landed = null;
    }
    if (p.act === "bounce") pet.bounced = true;
    if ((p.act === "land" || p.act === "dizzy") && pet.landed === null) {
      pet.landed = pet.bounced ? COLOURS.bounced : COLOURS.flat;
    }
    pet.act = p.act;
    pet.px = p.px;
  }
  if (name === "pluvo:pet-carry") pet.carry = p;
  if (name === "pluvo:dock") pet.dock = p;
  if (name === "pluvo:handle") pet.handle = p;
  draw();
};

document.addEventListener("mousedown", (e) => {
  if (e.button === 0) void post({ cmd: "pet_grab", args: {} });
});
// A right button let go asks for a test reminder, so a test can call the pet to the pointer.
document.addEventListener("mouseup", (e) => {
  if (e.button === 2) void post({ cmd: "test_reminder", args: {} });
});
window.addEventListener("contextmenu", (e) => e.preventDefault());
window.addEventListener("resize", draw);
draw();
void post({ cmd: "pet_sync", args: {} });
