import { describe, expect, it } from "vitest";
import type { Connection } from "../core/types";
import { connectionLabel, recentConnections } from "./newTabMenu";

describe("recent connections", () => {
  it("lists the five latest of seven, newest first, never-opened ones last", () => {
    const at = (day: number) => `2026-12-0${day}T10:00:00Z`;
    const list: Connection[] = [
      { id: "a", lastConnected: at(1) },
      { id: "never1" },
      { id: "b", lastConnected: at(5) },
      { id: "c", lastConnected: null },
      { id: "d", lastConnected: at(3) },
      { id: "e", lastConnected: at(4) },
      { id: "never2" },
    ];
    expect(recentConnections(list).map((c) => c.id)).toEqual(["b", "e", "d", "a", "never1"]);
  });

  it.each([
    [{ id: "1", name: " Build ", host: "h", user: "u" }, "Build"],
    [{ id: "1", name: "", host: "h", user: "u" }, "u@h"],
    [{ id: "1", host: "h" }, "h"],
  ])("labels %o as %s", (c, expected) => {
    expect(connectionLabel(c)).toBe(expected);
  });
});
