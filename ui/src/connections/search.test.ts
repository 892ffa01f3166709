import { describe, expect, it } from "vitest";
import type { Connection } from "../core/types";
import { connectionForEnter, filterConnections, moveSelection } from "./search";

const list: Connection[] = [
  { id: "1", name: "zeta", host: "z.example", user: "ana" },
  { id: "2", name: "", host: "alpha.example", user: "" },
  { id: "3", name: "Beta", host: "b.example", user: "deploy", tags: ["Prod", "eu"] },
];
const ids = (cs: Connection[]) => cs.map((c) => c.id);

describe("search and order", () => {
  it.each([
    ["empty: all, by display name", "", ["2", "3", "1"]],
    ["blank counts as empty", "   ", ["2", "3", "1"]],
    ["by name, ignoring case", "BETA", ["3"]],
    ["by host", "z.exa", ["1"]],
    ["by user", "deploy", ["3"]],
    ["by a tag that nothing else holds", "prod", ["3"]],
    ["trimmed", "  eu ", ["3"]],
    ["nothing", "nope", []],
  ])("%s", (_, text, expected) => {
    expect(ids(filterConnections(list, text))).toEqual(expected);
  });

  it("Enter takes the selection when listed, else the first match", () => {
    const listed = filterConnections(list, "example");
    expect(connectionForEnter(listed, "1")?.id).toBe("1");
    expect(connectionForEnter(listed, null)?.id).toBe("2");
    expect(connectionForEnter(filterConnections(list, "beta"), "1")?.id).toBe("3");
    expect(connectionForEnter([], "1")).toBeUndefined();
  });

  it.each([
    [null, 1, "2"],
    [null, -1, "1"],
    ["2", 1, "3"],
    ["1", 1, "1"],
    ["2", -1, "2"],
    ["gone", 1, "2"],
  ] as const)("from %j a step of %d selects %j", (from, step, to) => {
    expect(moveSelection(filterConnections(list, ""), from, step)).toBe(to);
  });
});
