import { releaseNoteLines } from "./updateState";

/** Release notes as plain text, one item per line; never read as markup. */
export function ReleaseNotes({ notes }: { notes: string }) {
  const lines = releaseNoteLines(notes);
  if (lines.length === 0) return <p className="settings-muted update-notes-empty">Improvements and fixes.</p>;
  return (
    <ul className="update-notes selectable" data-testid="update-notes" dir="auto">
      {lines.map((line, i) => (
        <li key={i} dir="auto">
          {line}
        </li>
      ))}
    </ul>
  );
}
