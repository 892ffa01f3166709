import { describe, expect, it } from "vitest";
import { mixColors, relativeLuminance, withAlpha } from "./colors";

describe("withAlpha", () => {
  it.each([
    ["#1e1e2e", 0.94, "#1e1e2ef0"],
    ["#1e1e2e", 1, "#1e1e2e"],
    ["#1e1e2e", 1.5, "#1e1e2e"],
    ["#cdd6f4", 0.08, "#cdd6f414"],
    ["#ffffff", 0, "#ffffff00"],
    ["#000000", 0.5, "#00000080"],
  ])("%s at %d", (colour, alpha, expected) => {
    expect(withAlpha(colour, alpha)).toBe(expected);
  });
});

describe("mixColors", () => {
  it.each([
    ["#000000", "#ffffff", 0.5, "#808080"],
    ["#000000", "#ffffff", 0, "#000000"],
    ["#000000", "#ffffff", 1, "#ffffff"],
    ["#ffffff", "#000000", 0.25, "#bfbfbf"],
    ["#1e1e2e", "#cdd6f4", 0.08, "#2c2d3e"],
    ["#ff0000", "#0000ff", 0.5, "#800080"],
  ])("%s → %s at %d", (a, b, t, expected) => {
    expect(mixColors(a, b, t)).toBe(expected);
  });
});

describe("relativeLuminance", () => {
  it.each([
    ["#000000", 0],
    ["#ffffff", 1],
    ["#ff8cd9", 0.4503], // Unikitty: light
    ["#ea3323", 0.1998], // Hot Dog Stand: dark
  ])("%s", (colour, expected) => {
    expect(relativeLuminance(colour)).toBeCloseTo(expected, 4);
  });
});
