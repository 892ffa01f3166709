// Waits until the window shows its first terminal and the shell in it has had time to print its
// prompt.
import { waitFor, sleep } from "../../tests/e2e/harness.mjs";

export async function waitForFirstPrompt(driver) {
  await waitFor(
    async () => driver.executeScript("return !!document.querySelector('.terminal-host .xterm-rows, .terminal-host canvas')"),
    { what: "a terminal" },
  );
  await sleep(1500);
}
