import type { JSX } from "preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { KeyCap } from "./controls/basic";
import {
  DEFAULT_SHORTCUT,
  isModifierKey,
  isShortcutKey,
  joinShortcut,
  keyLabel,
  modifierLabel,
  ModifierTracker,
  shortcutParts,
  shortcutProblem,
} from "./shortcut";

export interface ShortcutRecorderProps {
  value: string;
  /** Resolves to null when saved, else the error text. */
  onSave: (accelerator: string) => Promise<string | null>;
  /** The snapshot's layout.platform: the key and the messages are worded for it. */
  platform?: string;
}

interface Message {
  bad: boolean;
  text: string;
}

export const RECORDER_TEXTS = {
  prompt: "Press up to 3 keys…",
  notAKey: "Use a letter, a number or F1 to F12.",
  taken: "Another app already uses that. Try another.",
  failed: "Couldn't use that one.",
  saved: "Saved. Try it anywhere.",
  resetFailed: "Couldn't reset it.",
  resetTaken: `Another app already uses ${shortcutParts(DEFAULT_SHORTCUT).join(" + ")}.`,
} as const;

const save = (onSave: ShortcutRecorderProps["onSave"], accelerator: string): Promise<string | null> =>
  onSave(accelerator).catch((reason: unknown) => (typeof reason === "string" ? reason : "failed"));

export function ShortcutRecorder({ value, onSave, platform = "linux" }: ShortcutRecorderProps): JSX.Element {
  const [recording, setRecording] = useState(false);
  const [keys, setKeys] = useState<string[]>([]);
  const [message, setMessage] = useState<Message | undefined>(undefined);
  const saveRef = useRef(onSave);
  saveRef.current = onSave;

  // Listening starts as the row turns to recording, not a frame later, so a
  // quick first key press is not lost to the page.
  useLayoutEffect(() => {
    if (!recording) return;
    const tracker = new ModifierTracker();
    // Capture at window level so the page's own shortcuts never see the keys.
    const onKeyDown = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      const mods = tracker.update(e);
      if (e.key === "Escape" && mods.length === 0) {
        setRecording(false);
        setKeys([]);
        return;
      }
      const key = isShortcutKey(e.code) ? e.code : undefined;
      setKeys([...mods.map((m) => modifierLabel(m, platform)), ...(key ? [keyLabel(key)] : [])]);
      if (!key) {
        if (!isModifierKey(e)) setMessage({ bad: true, text: RECORDER_TEXTS.notAKey });
        return;
      }
      const problem = shortcutProblem(mods, key, platform);
      if (problem) {
        setMessage({ bad: true, text: problem });
        return;
      }
      setRecording(false);
      setMessage(undefined);
      void save(saveRef.current, joinShortcut(mods, key)).then((err) => {
        if (err === null) setMessage({ bad: false, text: RECORDER_TEXTS.saved });
        else setMessage({ bad: true, text: err.startsWith("taken") ? RECORDER_TEXTS.taken : RECORDER_TEXTS.failed });
      });
    };
    const onKeyUp = (e: KeyboardEvent) => {
      e.stopPropagation();
      if (tracker.update(e).length === 0) setKeys([]);
    };
    // Keys released while another window has the keyboard never reach the page.
    const onBlur = () => {
      tracker.reset();
      setKeys([]);
    };
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("keyup", onKeyUp, true);
    window.addEventListener("blur", onBlur);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("keyup", onKeyUp, true);
      window.removeEventListener("blur", onBlur);
    };
  }, [recording, platform]);

  const toggle = () => {
    setMessage(undefined);
    setKeys([]);
    setRecording((r) => !r);
  };

  const reset = () => {
    void save(saveRef.current, DEFAULT_SHORTCUT).then((err) => {
      if (err === null) setMessage(undefined);
      else setMessage({ bad: true, text: err.startsWith("taken") ? RECORDER_TEXTS.resetTaken : RECORDER_TEXTS.resetFailed });
    });
  };

  const shown = recording ? keys : shortcutParts(value);
  return (
    <div class={`recorder${recording ? " recording" : ""}`}>
      <div class="recorder-row">
        <div class="recorder-keys" aria-live="polite">
          {shown.length > 0 ? (
            shown.map((k, i) => <KeyCap key={i} text={k} />)
          ) : (
            <em class="recorder-prompt">{RECORDER_TEXTS.prompt}</em>
          )}
        </div>
        <button type="button" class="btn" onClick={toggle}>
          {recording ? "Cancel" : "Change"}
        </button>
        {!recording && value !== DEFAULT_SHORTCUT && (
          <button type="button" class="btn ghost" onClick={reset}>
            Reset
          </button>
        )}
      </div>
      <div class={`recorder-message${message?.bad ? " bad" : ""}`} role="status">
        {message?.text ?? ""}
      </div>
    </div>
  );
}
