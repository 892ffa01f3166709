import { describe, expect, it } from "vitest";
import { platformFromUserAgent, platformTexts } from "./platform";

describe("desktop platform", () => {
  it.each([
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/120.0", "windows"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Safari/605.1.15", "linux"],
    ["", "linux"],
  ])("%j is %s", (agent, platform) => {
    expect(platformFromUserAgent(agent)).toBe(platform);
  });

  it.each([
    ["windows", "Match Windows", "Windows Credential Manager"],
    ["linux", "Match system", "your keyring"],
  ] as const)("%s names the system mode %j and the password store %j", (platform, matchSystem, passwordStore) => {
    expect(platformTexts(platform)).toMatchObject({ matchSystem, passwordStore });
  });

  it("never shows the command-key symbol on Linux", () => {
    expect(Object.values(platformTexts("linux")).join(" ")).not.toContain("⌘");
  });

  it.each([
    ["windows", "this PC", "your Mac"],
    ["linux", "this computer", "your other devices"],
  ] as const)("%s calls the machine %j and the others %j", (platform, thisDevice, otherDevices) => {
    expect(platformTexts(platform)).toMatchObject({ thisDevice, otherDevices });
  });

  it("names neither a PC, a Mac nor Linux as somewhere else on Linux", () => {
    const texts = Object.values(platformTexts("linux")).join(" ");
    for (const word of ["PC", "Mac", "like on Linux"]) expect(texts).not.toContain(word);
  });
});
