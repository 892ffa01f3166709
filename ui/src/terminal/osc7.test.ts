import { describe, expect, it } from "vitest";
import { osc7Folder } from "./osc7";

describe("OSC 7 folders", () => {
  it.each([
    ["a host and a POSIX path", "file://devbox/home/user", "/home/user"],
    ["a drive path written with slashes", "file:///C:/Users/ada/My%20Files", "C:\\Users\\ada\\My Files"],
    ["percent-encoded UTF-8", "file://h/tmp/%D7%A9%D7%9C%D7%95%D7%9D", "/tmp/שלום"],
  ])("reads %s", (_name, payload, expected) => {
    expect(osc7Folder(payload)).toBe(expected);
  });

  it.each([
    ["a non-file URL", "https://example.com/home"],
    ["text that is no URL", "not a url"],
    ["a broken percent escape", "file:///tmp/%E0%A4%A"],
  ])("ignores %s", (_name, payload) => {
    expect(osc7Folder(payload)).toBeNull();
  });
});
