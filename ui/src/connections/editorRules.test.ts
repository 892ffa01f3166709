import { describe, expect, it } from "vitest";
import type { Connection } from "../core/types";
import {
  HOST_DASH,
  HOST_NEEDED,
  PORT_RANGE,
  USER_DASH,
  connectionToSave,
  fieldsOf,
  namePlaceholder,
  newConnection,
  secretCalls,
  secretPlaceholder,
  splitTags,
  validationMessage,
} from "./editorRules";

const form = (over: Partial<ReturnType<typeof fieldsOf>>) => ({ ...fieldsOf(newConnection()), host: "h", ...over });

describe("the editor's validation", () => {
  it.each([
    ["valid", form({}), null],
    ["empty host", form({ host: "" }), HOST_NEEDED],
    ["white-space host", form({ host: " \t " }), HOST_NEEDED],
    ["host as an option", form({ host: "-oProxyCommand=sh" }), HOST_DASH],
    ["host as an option after spaces", form({ host: "  -v" }), HOST_DASH],
    ["user as an option", form({ user: "-oProxyCommand=sh" }), USER_DASH],
    ["a hyphen inside is fine", form({ host: "my-host", user: "a-b" }), null],
    ["port 0", form({ port: "0" }), PORT_RANGE],
    ["port 65536", form({ port: "65536" }), PORT_RANGE],
    ["port 22a", form({ port: "22a" }), PORT_RANGE],
    ["empty port", form({ port: "" }), PORT_RANGE],
    ["port 1", form({ port: "1" }), null],
    ["port 65535", form({ port: "65535" }), null],
  ])("%s", (_, f, message) => {
    expect(validationMessage(f)).toBe(message);
  });

  it.each([
    ["prod, client x", ["prod", "client x"]],
    [" a ,, b ,", ["a", "b"]],
    ["", []],
    [" , ", []],
  ])("tags %j split into %j", (text, tags) => {
    expect(splitTags(text)).toEqual(tags);
  });

  it("keeps the connection's other keys and last launch, and reads the port typed", () => {
    const original: Connection = { id: "X", host: "old", lastConnected: "2025-01-01T00:00:00Z", custom: { a: 1 }, tags: ["t"] };
    const f = fieldsOf(original);
    expect(f.tags).toBe("t");
    const saved = connectionToSave(original, { ...f, host: "new", port: "2222", tags: "a, b" });
    expect(saved).toMatchObject({ id: "X", host: "new", port: 2222, tags: ["a", "b"], lastConnected: "2025-01-01T00:00:00Z", custom: { a: 1 } });
  });

  it("names the target in the Name placeholder once there is a host", () => {
    expect(namePlaceholder({ host: "", user: "root" })).toBe("Production web");
    expect(namePlaceholder({ host: "h", user: "root" })).toBe("root@h");
  });
});

describe("the secret after a save", () => {
  it.each([
    ["password typed", { auth: "password", secret: "pw", saved: false, forget: false }, ["pw"]],
    ["password kept", { auth: "password", secret: "", saved: true, forget: false }, []],
    ["forgotten", { auth: "password", secret: "", saved: true, forget: true }, [null]],
    ["new one after forgetting (typing clears the mark)", { auth: "password", secret: "new", saved: true, forget: false }, ["new"]],
    ["switched to automatic", { auth: "automatic", secret: "", saved: true, forget: false }, [null]],
    ["automatic never stores what was typed", { auth: "automatic", secret: "pw", saved: false, forget: false }, [null]],
    ["key passphrase", { auth: "identityFile", secret: "kp", saved: false, forget: false }, ["kp"]],
  ] as const)("%s", (_, state, calls) => {
    expect(secretCalls(state)).toEqual(calls);
  });

  it.each([
    [{ auth: "password", saved: true, forget: false }, "Saved on this computer (type to replace)"],
    [{ auth: "password", saved: true, forget: true }, "Optional"],
    [{ auth: "password", saved: false, forget: false }, "Optional"],
    [{ auth: "identityFile", saved: false, forget: false }, "If the key has one"],
  ] as const)("placeholder for %j", (state, text) => {
    expect(secretPlaceholder(state, "this computer")).toBe(text);
  });
});
