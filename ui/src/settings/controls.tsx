// The small controls every settings page is made of. Each one shows a value from the store and
// reports a change at once; none keeps a copy of the setting.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { typedNumber } from "./numberField";

export function CheckboxRow(props: {
  label: string;
  hint?: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  testId?: string;
}) {
  return (
    <label className="settings-check">
      <input type="checkbox" checked={props.checked} data-testid={props.testId} onChange={(event) => props.onChange(event.target.checked)} />
      <span>
        <span className="settings-check-label">{props.label}</span>
        {props.hint && <span className="settings-hint">{props.hint}</span>}
      </span>
    </label>
  );
}

/** A small label above its control, and an optional hint below. */
export function Field(props: { label: ReactNode; hint?: string; children: ReactNode }) {
  return (
    <div className="settings-field">
      <div className="settings-field-label">{props.label}</div>
      {props.children}
      {props.hint && <div className="settings-hint">{props.hint}</div>}
    </div>
  );
}

export function Segmented<T extends string>(props: {
  label: string;
  value: string;
  options: ReadonlyArray<{ value: T; text: string; icon?: ReactNode }>;
  onChange: (value: T) => void;
}) {
  return (
    <div className="segmented" role="radiogroup" aria-label={props.label}>
      {props.options.map((option) => (
        <button
          key={option.value}
          type="button"
          role="radio"
          aria-checked={props.value === option.value}
          className={props.value === option.value ? "on" : undefined}
          onClick={() => props.onChange(option.value)}
        >
          {option.icon}
          {option.text}
        </button>
      ))}
    </div>
  );
}

/**
 * A number field that sends every edit as a number (empty sends 0); the settings update clamps
 * it. The field then shows the value in force, except that an entry below the minimum stays
 * while the field has the focus: typing "16" passes through "1", which must not turn into 8
 * under the user's fingers. It snaps to the value in force when the focus leaves.
 */
export function NumberField(props: {
  value: number;
  max: number;
  onChange: (value: number) => void;
  label: string;
  testId?: string;
}) {
  const { value, max } = props;
  const [text, setText] = useState(String(value));
  const focused = useRef(false);
  useEffect(() => {
    setText((typed) => {
      const number = typedNumber(typed);
      if (focused.current && number !== value && !(number > max)) return typed;
      return String(value);
    });
  }, [value, max]);
  return (
    <input
      className="field settings-number"
      inputMode="decimal"
      spellCheck={false}
      aria-label={props.label}
      data-testid={props.testId}
      value={text}
      onFocus={() => (focused.current = true)}
      onChange={(event) => {
        const typed = event.target.value;
        const number = typedNumber(typed);
        setText(number > max ? String(max) : typed);
        // Half-typed text such as "-" is no number yet: wait for the rest of it.
        if (!Number.isNaN(number)) props.onChange(number);
      }}
      onBlur={() => {
        focused.current = false;
        setText(String(value));
      }}
    />
  );
}
