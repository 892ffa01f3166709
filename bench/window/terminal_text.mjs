// Deterministic "realistic" terminal text: log-like lines of mixed words, numbers and paths,
// some coloured with SGR sequences, a few non-ASCII characters. The same function runs in node
// (to write the file a child cats) and in the page (to feed an emulator directly), so it must stay
// self-contained: it is sent to the page as source text.
//
// makeTerminalText(size, newline) returns a Uint8Array of about `size` bytes whose lines end in
// `newline`. A file written with "\n" and printed through a pseudo terminal (which turns each
// "\n" into "\r\n") reaches the emulator as exactly the bytes made with "\r\n".
export function makeTerminalText(size, newline) {
  let seed = 0x2f6b1d3;
  const rand = (n) => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return (((t ^ (t >>> 14)) >>> 0) % n);
  };
  const words = [
    "request", "handled", "in", "ms", "user", "session", "opened", "closed", "connection", "from",
    "GET", "POST", "/api/v2/items", "/var/log/syslog", "src/main.cpp:142", "warning:", "unused",
    "variable", "cache", "miss", "hit", "retrying", "after", "timeout", "résumé", "naïve", "→",
    "compiled", "linking", "objects", "test", "passed", "failed", "skipped", "queue", "depth",
  ];
  const colours = ["\x1b[31m", "\x1b[32m", "\x1b[33m", "\x1b[34m", "\x1b[1;36m", "\x1b[38;5;208m", "\x1b[38;2;120;200;80m", "\x1b[1m"];
  const encoder = new TextEncoder();
  const parts = [];
  let total = 0;
  let lineNo = 0;
  // Build in blocks of text so the string work stays small per step.
  while (total < size) {
    let block = "";
    for (let i = 0; i < 2000; i++) {
      lineNo++;
      let line = `${String(lineNo).padStart(8, "0")} `;
      const hh = String(rand(24)).padStart(2, "0");
      const mm = String(rand(60)).padStart(2, "0");
      line += `\x1b[2m${hh}:${mm}:${String(rand(60)).padStart(2, "0")}.${String(rand(1000)).padStart(3, "0")}\x1b[0m `;
      const level = rand(10);
      line += level === 0 ? "\x1b[31mERROR\x1b[0m " : level < 3 ? "\x1b[33mWARN\x1b[0m  " : "\x1b[32mINFO\x1b[0m  ";
      const count = 3 + rand(rand(4) === 0 ? 30 : 14);
      for (let w = 0; w < count; w++) {
        const word = rand(6) === 0 ? String(rand(100000)) : words[rand(words.length)];
        line += rand(9) === 0 ? `${colours[rand(colours.length)]}${word}\x1b[0m ` : `${word} `;
      }
      block += line.trimEnd() + newline;
    }
    const bytes = encoder.encode(block);
    parts.push(bytes);
    // Count lines as two-byte endings either way, so both forms hold the same lines.
    total += bytes.length + (newline === "\n" ? 2000 : 0);
  }
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}
