import { describe, expect, it } from "vitest";
import { vaultErrorAdvice } from "./vaultAdvice";

describe("what the panel suggests for a vault problem", () => {
  it.each([
    ["an unreadable file", "Couldn't read the saved connections: expected value at line 1", "/d", /connections\.json in \/d is kept aside/],
    ["a failed write", "Couldn't save the connections: No space left on device", "/d", /Check that \/d can be written to, then save again\./],
    ["a failed write, data folder unknown", "Couldn't save the connections: denied", null, /Check that the data folder can be written to/],
    ["an unknown method", "The connections file is encrypted with a method this version doesn't support.", "/d", /newer version/],
  ])("%s", (_, error, dataDir, advice) => {
    expect(vaultErrorAdvice(error, dataDir)).toMatch(advice);
  });

  it("adds nothing where the text already says what to do", () => {
    expect(vaultErrorAdvice("The vault stays locked because your keyring couldn't be asked for its key (timeout). Unlock it with the passphrase.", "/d")).toBeNull();
  });
});
