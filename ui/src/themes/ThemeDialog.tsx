// The theme dialog's content. The workspace mounts it in the dialog frame labelled "Themes",
// whose header reads "Theme" with a palette icon; Escape and the backdrop belong to the frame.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { prefersDarkList, selectedTheme } from "./derive";
import { resolveTheme, themesByDarkness } from "./table";
import { chooseTheme, filterThemeNames, steppedThemeName, themeOnEnter, type ThemeKind } from "./themeChoice";
import type { AppearanceMode, ThemeColors } from "./types";
import "./themeDialog.css";

/** The face that draws Hebrew in the preview line. */
export const HEBREW_FACE_NAME = "Liberation Mono";

export interface ThemeDialogSettings {
  appearance: { mode: AppearanceMode; lightTheme: string; darkTheme: string; opacity: number };
}

export interface ThemeDialogProps {
  settings: ThemeDialogSettings;
  systemDark: boolean;
  /** The store's settings update; the change edits a copy of the document. */
  updateSettings: (change: (doc: ThemeDialogSettings) => void) => void;
  /** Closes the dialog keeping what is shown (Enter and "Done"). */
  close: () => void;
  /**
   * Called after every deliberate choice (a row pressed, a mode picked, Enter, "Done"); a theme
   * only previewed with the arrow keys is not one, so that Escape can take it back.
   */
  commit?: () => void;
  /** Text of the mode that follows the operating system. */
  systemLabel?: string;
}

function Segmented<T extends string>(props: {
  label: string;
  value: T;
  options: ReadonlyArray<readonly [T, string]>;
  onChange: (value: T) => void;
}) {
  return (
    <div className="theme-segmented" role="radiogroup" aria-label={props.label}>
      {props.options.map(([value, text]) => (
        <button
          key={value}
          type="button"
          role="radio"
          aria-checked={props.value === value}
          className={props.value === value ? "on" : undefined}
          onClick={() => props.onChange(value)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}

/** The scheme's background followed by ANSI 1 to 6. */
export function SwatchStrip({ theme }: { theme: ThemeColors }) {
  const colours = [theme.background, ...theme.palette.slice(1, 7)];
  return (
    <span className="theme-strip" aria-hidden="true">
      {colours.map((colour, i) => (
        <span key={i} style={{ background: colour }} />
      ))}
    </span>
  );
}

const ThemeRow = memo(function ThemeRow(props: { name: string; current: boolean; apply: (name: string) => void }) {
  return (
    <div
      role="option"
      aria-selected={props.current}
      className={props.current ? "theme-row current" : "theme-row"}
      onMouseDown={(event) => {
        event.preventDefault();
        props.apply(props.name);
      }}
    >
      <SwatchStrip theme={resolveTheme(props.name)} />
      <span className="theme-name">{props.name}</span>
    </div>
  );
});

export function ThemePreview({ theme }: { theme: ThemeColors }) {
  const p = theme.palette;
  const c = (index: number) => ({ color: p[index] });
  return (
    <div className="theme-preview">
      <div className="theme-preview-screen" style={{ background: theme.background, color: theme.foreground }}>
        <div>
          <span style={c(4)}>~/projects/orvane</span> <span style={c(5)}>(main)</span>
        </div>
        <div>
          <span style={c(2)}>❯ </span>git status
        </div>
        <div>
          On branch <span style={c(3)}>main</span>
        </div>
        <div>
          {"  "}
          <span style={c(2)}>new file: src/theme.ts</span>
        </div>
        <div>
          {"  "}
          <span style={c(1)}>deleted: src/legacy.ts</span>
        </div>
        <div>
          <span style={c(2)}>❯ </span>npm test
        </div>
        <div>
          <b style={c(2)}> PASS </b> src/theme.test.ts{" "}
          <span style={c(8)}>(24 tests)</span>
        </div>
        <div>
          <span style={c(6)} dir="rtl">
            שלום
          </span>{" "}
          <span style={c(8)}>— Hebrew in {HEBREW_FACE_NAME}</span>
        </div>
        <div>
          <span style={c(2)}>❯ </span>
          <span className="theme-preview-cursor" style={{ background: theme.cursor, color: theme.cursorText }}>
            {" "}
          </span>
        </div>
      </div>
      {[0, 8].map((start) => (
        <div key={start} className="theme-swatches">
          {p.slice(start, start + 8).map((colour, i) => (
            <span key={i} title={colour} style={{ background: colour }} />
          ))}
        </div>
      ))}
    </div>
  );
}

export function ThemeDialog({ settings, systemDark, updateSettings, close, commit, systemLabel = "Match Windows" }: ThemeDialogProps) {
  const { mode, lightTheme, darkTheme } = settings.appearance;
  const [kind, setKind] = useState<ThemeKind>(() =>
    prefersDarkList(settings, systemDark) ? "dark" : "light",
  );
  const [search, setSearch] = useState("");
  const listRef = useRef<HTMLDivElement>(null);

  const names = themesByDarkness(kind === "dark");
  const shown = useMemo(() => filterThemeNames(names, search), [names, search]);
  const current = kind === "dark" ? darkTheme : lightTheme;
  const inForce = selectedTheme(settings, systemDark);

  const commitRef = useRef(commit);
  commitRef.current = commit;
  const preview = useCallback(
    (name: string) => updateSettings((doc) => chooseTheme(doc, kind, name)),
    [kind, updateSettings],
  );
  // Stable while the edited list stays, so unchanged rows are not drawn again.
  const apply = useCallback(
    (name: string) => {
      preview(name);
      commitRef.current?.();
    },
    [preview],
  );

  const setMode = (next: "system" | "light" | "dark") => {
    updateSettings((doc) => {
      doc.appearance.mode = next;
    });
    commit?.();
    if (next !== "system") setKind(next);
  };

  const done = () => {
    commit?.();
    close();
  };

  useEffect(() => {
    const row = listRef.current?.querySelector<HTMLElement>(".theme-row.current");
    if (row && typeof row.scrollIntoView === "function") row.scrollIntoView({ block: "nearest" });
  }, [current, kind, shown]);

  const onSearchKey = (event: ReactKeyboardEvent<HTMLInputElement>) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const next = steppedThemeName(shown, current, event.key === "ArrowDown" ? 1 : -1);
      if (next !== null && next !== current) preview(next);
    } else if (event.key === "Enter") {
      event.preventDefault();
      const kept = themeOnEnter(shown, current);
      if (kept !== null && kept !== current) preview(kept);
      done();
    }
  };

  return (
    <div className="theme-dialog">
      <div className="theme-controls">
        <Segmented
          label="Mode"
          value={mode === "light" ? "light" : mode === "dark" ? "dark" : "system"}
          options={[
            ["system", systemLabel],
            ["light", "Light"],
            ["dark", "Dark"],
          ]}
          onChange={setMode}
        />
        <span className="theme-in-force">
          {mode === "system" ? `Light: ${lightTheme} · Dark: ${darkTheme}` : inForce.name}
        </span>
      </div>
      {mode === "system" && (
        <Segmented
          label="Theme list"
          value={kind}
          options={[
            ["dark", "Dark mode theme"],
            ["light", "Light mode theme"],
          ]}
          onChange={setKind}
        />
      )}
      <div className="theme-body">
        <div className="theme-list-column">
          <input
            className="theme-search"
            value={search}
            spellCheck={false}
            autoFocus
            placeholder={`Search ${names.length} ${kind} themes`}
            onChange={(event) => setSearch(event.target.value)}
            onKeyDown={onSearchKey}
          />
          <div className="theme-list" ref={listRef} role="listbox">
            {shown.length === 0 && <div className="theme-empty">No theme matches.</div>}
            {shown.map((name) => (
              <ThemeRow key={name} name={name} current={name === current} apply={apply} />
            ))}
          </div>
        </div>
        <ThemePreview theme={resolveTheme(current)} />
      </div>
      <div className="theme-footer">
        <span>The whole window follows the theme. Themes from iTerm2-Color-Schemes.</span>
        <button type="button" className="primary" onClick={done}>
          Done
        </button>
      </div>
    </div>
  );
}
