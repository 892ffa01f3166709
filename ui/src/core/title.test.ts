import { describe, expect, it } from "vitest";
import { computeTitle, folderName, osc9Folder } from "./title";

describe("computeTitle", () => {
  const local = { ssh: false, baseTitle: "PowerShell" };
  it.each([
    ["the program's title", { ...local, oscTitle: "vim notes.txt" }, "vim notes.txt"],
    ["the folder instead of cmd.exe's full path", { ...local, oscTitle: "C:\\Windows\\System32\\cmd.exe", cwd: "C:\\Users\\ada\\src" }, "src"],
    ["the folder instead of a shell exe after a backslash", { ...local, oscTitle: "\\\\server\\share\\pwsh.EXE", cwd: "C:\\work" }, "work"],
    ["the folder instead of a bare Administrator prefix", { ...local, oscTitle: "Administrator: ", cwd: "C:\\Users" }, "Users"],
    ["the folder instead of Administrator: without the space", { ...local, oscTitle: "Administrator:", cwd: "C:\\Users" }, "Users"],
    ["the folder instead of Windows PowerShell", { ...local, oscTitle: "windows powershell", cwd: "/home/ada" }, "ada"],
    ["a bare drive with its backslash", { ...local, oscTitle: "", cwd: "C:\\" }, "C:\\"],
    ["a root folder as it is", { ...local, oscTitle: "", cwd: "/" }, "/"],
    ["the profile name without title or folder", { ...local, oscTitle: "  " }, "PowerShell"],
    ["an SSH title", { ssh: true, baseTitle: "Build", oscTitle: "deploy@build: ~" }, "deploy@build: ~"],
    ["the connection name over an exe path", { ssh: true, baseTitle: "Build", oscTitle: "C:\\Windows\\System32\\OpenSSH\\ssh.exe", cwd: "/srv" }, "Build"],
  ])("gives %s", (_name, input, expected) => {
    expect(computeTitle(input)).toBe(expected);
  });

  it("keeps a title that merely mentions an exe", () => {
    expect(computeTitle({ ...local, oscTitle: "building app.exe now" })).toBe("building app.exe now");
  });
});

describe("folderName", () => {
  it.each([
    ["C:\\Users\\ada\\", "ada"],
    ["/home/ada/src", "src"],
    ["D:", "D:\\"],
  ])("%s → %s", (cwd, expected) => {
    expect(folderName(cwd)).toBe(expected);
  });
});

describe("OSC 9;9 folders", () => {
  it.each([
    ['9;"C:\\Users\\ada"', "C:\\Users\\ada"],
    ["9;C:\\work", "C:\\work"],
    ['9;""', ""],
  ])("%s → %s", (payload, expected) => {
    expect(osc9Folder(payload)).toBe(expected);
  });

  it("swallows other OSC 9 payloads", () => {
    expect(osc9Folder("4;1;50")).toBeNull();
  });
});
