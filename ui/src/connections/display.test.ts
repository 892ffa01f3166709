import { describe, expect, it } from "vitest";
import type { Connection } from "../core/types";
import { avatarColour, displayName, initials, portSuffix } from "./display";
import { sshCommandText } from "./sshCommand";

const c = (fields: Partial<Connection>): Connection => ({ id: "ID", ...fields });

describe("display rules", () => {
  it.each([
    ["name trimmed", c({ name: "  Web  ", host: "h", user: "u" }), "Web"],
    ["spaces only: the target", c({ name: "   ", host: "h", user: "u" }), "u@h"],
    ["no name, no user: the host", c({ host: "h" }), "h"],
  ])("display name: %s", (_, conn, expected) => {
    expect(displayName(conn)).toBe(expected);
  });

  it.each([
    [22, ""],
    [undefined, ""],
    [2222, ":2222"],
  ])("port %s has the suffix %j", (port, suffix) => {
    expect(portSuffix({ port })).toBe(suffix);
  });

  it.each([
    ["target loses the user, splits at the hyphen", c({ user: "deploy", host: "alpha-2" }), "A2"],
    ["two words", c({ name: "Production web" }), "PW"],
    ["single part", c({ name: "db" }), "D"],
    ["only the first two parts", c({ name: "a.b_c d" }), "AB"],
    ["nothing left", c({ name: " ", host: "" }), "?"],
    ["separators only", c({ name: "-._" }), "?"],
    ["a letter outside the basic plane stays whole", c({ name: "𝒳ylophone" }), "𝒳"],
  ])("initials: %s", (_, conn, expected) => {
    expect(initials(conn)).toBe(expected);
  });

  it.each([
    // h = 31·65 + 66 = 2081 → 2081 mod 4 = 1: the accent colour.
    ["AB", "var(--accent)"],
    ["", "var(--warn)"],
  ])("avatar colour of %j", (id, colour) => {
    expect(avatarColour(id)).toBe(colour);
  });

  it("avatar colour follows the 32-bit wrap of the hash", () => {
    // 31^7 overflows 32 bits; a hash kept in floating point would pick another entry.
    const id = "zzzzzzzzzzzz";
    let h = 0;
    for (const ch of id) h = Number(BigInt.asIntN(32, BigInt(h) * 31n + BigInt(ch.charCodeAt(0))));
    const expected = ["var(--warn)", "var(--accent)", "var(--link)", "var(--danger)"][Math.abs(h) % 4];
    expect(avatarColour(id)).toBe(expected);
  });

  it.each([
    [{ host: "h", user: "root", port: 2222 }, "ssh -p 2222 root@h"],
    [{ host: "h", user: "", port: 22 }, "ssh h"],
    [{ host: "example.org", user: "ana" }, "ssh ana@example.org"],
  ])("ssh command of %j", (conn, text) => {
    expect(sshCommandText(conn)).toBe(text);
  });
});
