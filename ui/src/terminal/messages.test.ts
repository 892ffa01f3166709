/* eslint-disable no-control-regex -- these tests read the escape sequences in the messages */
import { describe, expect, it } from "vitest";
import { classifySshFailure, connectingLine, exitMessage } from "./messages";

/** The text as a user reads it, without colours. */
const plain = (text: string) => text.replace(/\x1b\[[0-9;]*m/g, "").trim();

describe("how an ssh connection failed", () => {
  it.each([
    ["ssh: connect to host build port 22: Connection refused", "build refused the connection to deploy@build."],
    ["ssh: Could not resolve hostname nosuch.example: Name or service not known", "The host build was not found."],
    ["ssh: connect to host build port 22: No route to host", "The host build can't be reached from this computer."],
    ["ssh: connect to host build port 22: Connection timed out", "The connection to deploy@build timed out."],
    ["deploy@build: Permission denied (publickey,password).", "Authentication to deploy@build failed."],
    ["Received disconnect from 10.0.0.5 port 22:2: Too many authentication failures", "Authentication to deploy@build failed."],
    ["Host key verification failed.", "The host key of build could not be verified."],
  ])("%j reads %j", (printed, text) => {
    const screen = `$ ssh earlier\nConnection refused\nConnecting to deploy@build…\nWarning: Permanently added 'build' to the list of known hosts.\n${printed}\n\n\n`;
    expect(plain(exitMessage(true, "deploy@build", 255, screen))).toBe(
      `● ${text} Press Enter to try again.`,
    );
  });

  it.each([
    ["a dropped session", 255, "Connection to build closed by remote host.", "● The connection to deploy@build was lost. Press Enter to reconnect."],
    ["nothing printed", 255, "", "● The connection to deploy@build was lost. Press Enter to reconnect."],
    ["a remote command failing", 1, "Connecting to deploy@build…\nPermission denied", "● ssh exited with code 1. Press Enter to reconnect."],
    ["a session whose start scrolled away", 255, "$ cat /root/x\ncat: /root/x: Permission denied\n$ ", "● The connection to deploy@build was lost. Press Enter to reconnect."],
    [
      "a session that ran after a denied command",
      255,
      "Connecting to deploy@build…\n$ cat /root/x\ncat: /root/x: Permission denied\n$ ls\na  b\n$ \nclient_loop: send disconnect: Broken pipe",
      "● The connection to deploy@build was lost. Press Enter to reconnect.",
    ],
  ])("%s keeps the plain exit text", (_, code, printed, text) => {
    expect(plain(exitMessage(true, "deploy@build", code, printed))).toBe(text);
  });

  it("leaves unknown output unclassified", () => {
    expect(classifySshFailure("Welcome to Debian\n$ exit")).toBeNull();
  });
});

describe("readable on every theme", () => {
  it.each([
    ["connecting", connectingLine("deploy@build")],
    ["a failure", exitMessage(true, "deploy@build", 255, "Connecting to deploy@build…\nConnection refused")],
    ["a lost connection", exitMessage(true, "deploy@build", 255)],
    ["a shell's exit", exitMessage(false, "", 2)],
  ])("%s uses neither dim nor coloured text", (_, text) => {
    // Only the bullet may be coloured; the words keep the theme's foreground.
    const withoutBullet = text.replace(/\x1b\[3[0-9]m●\x1b\[0m/, "●");
    expect(withoutBullet).not.toMatch(/\x1b\[(2|3[0-7]|9[0-7])m/);
  });
});
