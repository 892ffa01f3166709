// Style sheets of the themes folder: import once from the page's entry.
import "./generated/fonts.css";
import "./base.css";

/** Resolves once the built-in faces are ready (or failed: the fallback fonts then stay in place). */
export async function waitForBuiltInFonts(doc: Document = document): Promise<void> {
  if (!doc.fonts) return;
  const faces = ['400 14px "Orvane Mono"', '700 14px "Orvane Mono"', '400 14px "Orvane Hebrew"', '700 14px "Orvane Hebrew"'];
  await Promise.all(faces.map((face) => doc.fonts.load(face, "aש").catch(() => [])));
}
