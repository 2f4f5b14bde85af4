import type { ComponentChildren, JSX } from "preact";

export function KeyCap({ text }: { text: string }): JSX.Element {
  return <kbd class="keycap">{text}</kbd>;
}

export interface SwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: string;
}

export function Switch({ checked, onChange, label }: SwitchProps): JSX.Element {
  return (
    <label class="switch">
      <input
        type="checkbox"
        role="switch"
        aria-label={label}
        checked={checked}
        onChange={(e) => onChange(e.currentTarget.checked)}
      />
      <span class="switch-track" aria-hidden="true" />
    </label>
  );
}

export interface SegmentedProps<T extends string | number> {
  value: T;
  options: readonly (readonly [T, string])[];
  onChange: (value: T) => void;
  size?: "small";
  label?: string;
}

export function Segmented<T extends string | number>({ value, options, onChange, size, label }: SegmentedProps<T>): JSX.Element {
  return (
    <div class={`segmented${size === "small" ? " small" : ""}`} role="radiogroup" aria-label={label}>
      {options.map(([v, text]) => (
        <button
          type="button"
          key={String(v)}
          role="radio"
          aria-checked={v === value}
          class={v === value ? "selected" : ""}
          onClick={() => onChange(v)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}

export interface SettingsRowProps {
  label: string;
  hint?: ComponentChildren;
  control: ComponentChildren;
  stacked?: boolean;
}

export function SettingsRow({ label, hint, control, stacked }: SettingsRowProps): JSX.Element {
  return (
    <div class={`settings-row${stacked ? " stacked" : ""}`}>
      <div class="settings-row-text">
        <div class="settings-row-label">{label}</div>
        {hint != null && <div class="settings-row-hint">{hint}</div>}
      </div>
      <div class="settings-row-control">{control}</div>
    </div>
  );
}

export interface SectionProps {
  title: string;
  aside?: ComponentChildren;
  children?: ComponentChildren;
}

export function Section({ title, aside, children }: SectionProps): JSX.Element {
  return (
    <section class="section">
      <header class="section-head">
        <h2 class="section-title">{title}</h2>
        {aside != null && <div class="section-aside">{aside}</div>}
      </header>
      <div class="section-body">{children}</div>
    </section>
  );
}
