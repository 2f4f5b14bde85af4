// Runs in the page before its scripts (page.addInitScript): stands in for the
// web view's "pluvo" message handler and for the core behind it. The test
// drives it through window.__fakeCore: answers, latency, failures and events.
// It must stay self-contained: Playwright sends its source text to the page.
// Its limits (the drink cap, the history rows, the settings' ranges, ...) are the core's:
// test/unit/fakeCore.test.ts holds them to fixtures/core-limits.json, which the core writes.

export function installFakeCore({ snapshot, offlineAudio }) {
  const violations = [];
  document.addEventListener("securitypolicyviolation", (e) => {
    violations.push(`${e.violatedDirective} blocked ${e.blockedURI || "inline"}`);
  });

  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
  const isU32 = (v) => Number.isInteger(v) && v >= 0 && v <= 4294967295;

  const core = {
    state: structuredClone(snapshot),
    calls: [],
    /** Commands whose answer or failure has reached the page, in that order. */
    settled: [],
    shell: [],
    /** Milliseconds before a command answers, per command name ("*" for all). */
    latency: {},
    /** Error text a command fails with, per command name. */
    fail: {},
    /** Shortcuts another application holds. */
    taken: [],
    /** The rows get_history answers with, when a test sets them. */
    history: undefined,
    /** Lines the page asked to say, and whether this page speaks for the program's news. */
    said: [],
    speaks: true,
    violations,

    emit(name, payload) {
      const text = payload === undefined ? "null" : JSON.stringify(payload);
      if (typeof window.__pluvoEvent === "function") window.__pluvoEvent(name, text);
    },
    publish() {
      const s = core.state;
      s.intakeMl = s.entries.reduce((n, e) => n + e.ml, 0);
      s.goalMl = Math.max(s.settings.goalMl, 1);
      s.progress = s.intakeMl / s.goalMl;
      s.lastSipAt = s.entries.length ? s.entries[s.entries.length - 1].at : null;
      s.entryCount = s.entries.length;
      core.emit("pluvo:state", s);
    },
    /** What the core does for each command; returns the answer or throws the error text. */
    run(cmd, args) {
      const s = core.state;
      const need = (key, ok) => {
        if (!ok(args[key])) throw `invalid args \`${key}\` for command \`${cmd}\``;
        return args[key];
      };
      switch (cmd) {
        case "get_state":
          return structuredClone(s);
        case "get_history": {
          const days = need("days", isU32);
          const n = days === 0 ? 1 : Math.min(days, 400);
          // Rows for consecutive dates ending at the snapshot's date; a test may set core.history.
          const [y, m, d] = s.date.split("-").map(Number);
          const rows = Array.from({ length: n }, (_, i) => {
            const at = new Date(Date.UTC(y, m - 1, d - (n - 1 - i)));
            const weekday = (at.getUTCDay() + 6) % 7;
            return {
              date: at.toISOString().slice(0, 10),
              intakeMl: i === n - 1 ? s.intakeMl : [1200, 1650, 900, 1500, 0, 1800, 600][i % 7],
              goalMl: s.goalMl,
              workDay: weekday < 5,
            };
          });
          return core.history ? core.history.slice(-n) : rows;
        }
        case "get_entries": {
          const count = need("count", isU32);
          return s.entries.slice(Math.max(0, s.entries.length - count));
        }
        case "log_drink": {
          const ml = clamp(need("ml", isU32), 1, 3000);
          const kinds = ["water", "tea", "coffee", "juice", "milk", "sparkling", "other"];
          const kind = args.kind == null ? "water" : kinds.includes(args.kind) ? args.kind : "other";
          const source = args.source == null ? "dashboard" : String(args.source);
          const before = s.intakeMl;
          s.entries.push({ at: Math.floor(Date.now() / 1000), ml, kind });
          core.publish();
          const crossedGoal = before < s.goalMl && s.intakeMl >= s.goalMl;
          core.emit("pluvo:drank", { ml, crossedGoal, kind, source: [...source].slice(0, 16).join("") });
          return null;
        }
        case "undo_last":
          if (s.entries.length) {
            s.entries.pop();
            core.publish();
          }
          return null;
        case "update_settings": {
          const next = { ...s.settings, ...need("settings", (v) => v && typeof v === "object") };
          next.goalMl = clamp(next.goalMl, 500, 6000);
          next.glasses = next.glasses.map((g) => clamp(g, 30, 1500));
          next.quickMl = clamp(next.quickMl, 30, 1500);
          next.workStartMin = Math.min(next.workStartMin, 1380);
          next.workEndMin = clamp(next.workEndMin, next.workStartMin + 30, 1440);
          if (JSON.stringify(next) !== JSON.stringify(s.settings)) {
            s.settings = next;
            core.publish();
          }
          return null;
        }
        case "set_shortcut": {
          const keys = need("keys", (v) => typeof v === "string");
          if (!/^(\w+\+)+\w+$/.test(keys)) throw "unreadable";
          if (core.taken.includes(keys)) throw "taken: HotKey already registered";
          s.settings.shortcut = keys;
          core.publish();
          return null;
        }
        case "snooze":
          s.snoozeUntil = Math.floor(Date.now() / 1000) + Math.min(need("minutes", isU32), 1440) * 60;
          s.quiet = "snoozed";
          core.publish();
          return null;
        case "meeting":
          s.meetingUntil = Math.floor(Date.now() / 1000) + Math.min(need("minutes", isU32), 720) * 60;
          core.publish();
          return null;
        case "pause_today":
          s.paused = true;
          core.publish();
          return null;
        case "resume":
          Object.assign(s, { snoozeUntil: null, meetingUntil: null, paused: false, quiet: null });
          core.publish();
          return null;
        case "island_mode":
          need("mode", (v) => ["collapsed", "peek", "expanded"].includes(v));
          return null;
        case "pet_open":
          need("open", (v) => typeof v === "boolean");
          return null;
        case "news_seen":
          s.settings.seenVersion = "0.5.8";
          s.newsAt = null;
          core.publish();
          return null;
        case "test_reminder":
          core.emit("pluvo:peek", { level: 1, bubble: false, side: false, test: true, hello: false });
          return null;
        case "announce": {
          const text = need("text", (v) => typeof v === "string");
          const shared = args.shared === undefined || args.shared === null ? false : need("shared", (v) => typeof v === "boolean");
          if (shared && !core.speaks) return false;
          core.said.push(text);
          return true;
        }
        case "island_carry":
        case "pet_grab":
        case "pet_call":
        case "pet_peek":
        case "pet_retreat":
        case "pet_sync":
        case "open_dashboard":
        case "quit_app":
          return null;
        default:
          throw `command ${cmd} not found`;
      }
    },
  };

  const wait = (ms) => new Promise((r) => setTimeout(r, ms));
  window.__fakeCore = core;
  window.webkit = {
    messageHandlers: {
      pluvo: {
        async postMessage(message) {
          if (message && typeof message.shell === "string") {
            core.shell.push(message.shell);
            return null;
          }
          const { cmd, args = {} } = message;
          core.calls.push({ cmd, args: structuredClone(args) });
          const delay = core.latency[cmd] ?? core.latency["*"] ?? 0;
          try {
            if (core.fail[cmd] !== undefined) {
              await wait(delay);
              throw new Error(core.fail[cmd]);
            }
            // The core publishes under its lock, before it answers.
            const answer = core.run(cmd, args);
            await wait(delay);
            return answer;
          } finally {
            core.settled.push(cmd);
          }
        },
      },
    },
  };

  if (offlineAudio) {
    // Sounds render into an offline context the test can inspect.
    const rate = 44100;
    window.AudioContext = class extends OfflineAudioContext {
      constructor() {
        super({ numberOfChannels: 1, length: rate * 1, sampleRate: rate });
        this.oscillators = 0;
        window.__audioContexts = [...(window.__audioContexts ?? []), this];
      }
      createOscillator() {
        this.oscillators++;
        return super.createOscillator();
      }
      resume() {
        return Promise.resolve();
      }
      suspend() {
        return Promise.resolve();
      }
    };
  }
}

/**
 * Runs in the page: from now, window.__retreatAfter is set to the milliseconds
 * until the page first asks the core to retreat the pet, by the page's clock.
 */
export function stampRetreat() {
  const from = performance.now();
  const calls = window.__fakeCore.calls;
  const push = calls.push.bind(calls);
  calls.push = (...items) => {
    if (window.__retreatAfter === undefined && items.some((c) => c.cmd === "pet_retreat")) window.__retreatAfter = performance.now() - from;
    return push(...items);
  };
}
