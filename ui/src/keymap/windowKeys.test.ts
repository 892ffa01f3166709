// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { createWindowKeyHandler, installWindowKeyHandler, isWebViewAccelerator, takenAsShortcut } from "./windowKeys";

function keyEvent(code: string, init: KeyboardEventInit = {}): KeyboardEvent {
  return new KeyboardEvent("keydown", { code, bubbles: true, cancelable: true, ...init });
}

describe("isWebViewAccelerator", () => {
  it.each<[string, KeyboardEventInit, boolean]>([
    ["F5", { key: "F5" }, true],
    ["F12", { key: "F12", shiftKey: true }, true],
    ["BrowserBack", { key: "BrowserBack" }, true],
    ["ArrowLeft", { altKey: true }, true],
    ["ArrowRight", { altKey: true, ctrlKey: true }, false],
    ["KeyF", { ctrlKey: true }, true],
    ["KeyU", { ctrlKey: true, shiftKey: true }, true],
    ["KeyP", { ctrlKey: true, altKey: true }, false],
    ["KeyC", { ctrlKey: true }, false],
    ["KeyC", { ctrlKey: true, shiftKey: true }, true],
    ["KeyJ", { ctrlKey: true, shiftKey: true }, true],
    ["KeyA", { ctrlKey: true }, false],
  ])("%s %o", (code, init, expected) => {
    expect(isWebViewAccelerator(keyEvent(code, init))).toBe(expected);
  });
});

describe("window key handler", () => {
  function setup(dialogOpen = false) {
    const runAction = vi.fn();
    const handler = createWindowKeyHandler({ runAction, isDialogOpen: () => dialogOpen });
    return { runAction, handler };
  }

  it("takes a table shortcut: cancels it, stops it and runs the action", () => {
    const { runAction, handler } = setup();
    const event = keyEvent("KeyT", { ctrlKey: true, shiftKey: true });
    const stop = vi.spyOn(event, "stopPropagation");
    handler(event);
    expect(runAction).toHaveBeenCalledWith("newTab");
    expect(event.defaultPrevented).toBe(true);
    expect(stop).toHaveBeenCalled();
  });

  it.each<[string, string, KeyboardEventInit, string]>([
    ["Ctrl+PgDn", "PageDown", { ctrlKey: true }, "nextTab"],
    ["Ctrl+PgUp", "PageUp", { ctrlKey: true }, "prevTab"],
    ["Ctrl++ typed with Shift", "Equal", { ctrlKey: true, shiftKey: true }, "zoomIn"],
    ["Ctrl+Shift+V", "KeyV", { ctrlKey: true, shiftKey: true }, "paste"],
  ])("on Linux takes %s for %s, and the terminal leaves it alone", (_name, code, init, action) => {
    const { runAction, handler } = setup();
    const event = keyEvent(code, init);
    handler(event);
    expect(runAction.mock.calls).toEqual([[action]]);
    expect(event.defaultPrevented).toBe(true);
    expect(takenAsShortcut(event)).toBe(true);
  });

  it.each([
    ["Alt+Left", "ArrowLeft", true],
    ["Alt+Up", "ArrowUp", false],
  ])("passes %s on to the terminal when the action does not apply", (_name, code, defaultCancelled) => {
    const runAction = vi.fn(() => false);
    const handler = createWindowKeyHandler({ runAction, isDialogOpen: () => false });
    const event = keyEvent(code, { altKey: true });
    const stop = vi.spyOn(event, "stopPropagation");
    handler(event);
    expect(runAction).toHaveBeenCalledTimes(1);
    expect(stop).not.toHaveBeenCalled();
    expect(takenAsShortcut(event)).toBe(false);
    // Only the web view's own default (history navigation) is cancelled.
    expect(event.defaultPrevented).toBe(defaultCancelled);
  });

  it.each([
    ["a text field", "input", false],
    ["the terminal", "textarea", true],
  ])("Ctrl+Shift+V with the keyboard in %s pastes into the terminal: %s", (_name, tag, pastes) => {
    const { runAction, handler } = setup();
    const host = document.body.appendChild(document.createElement("div"));
    if (tag === "textarea") host.className = "terminal-host";
    const field = host.appendChild(document.createElement(tag));
    field.focus();
    const event = keyEvent("KeyV", { ctrlKey: true, shiftKey: true });
    handler(event);
    host.remove();
    expect(runAction.mock.calls).toEqual(pastes ? [["paste"]] : []);
    expect(takenAsShortcut(event)).toBe(pastes);
  });

  it("lets an accelerator travel on with its default cancelled", () => {
    const { runAction, handler } = setup();
    const event = keyEvent("KeyF", { ctrlKey: true });
    const stop = vi.spyOn(event, "stopPropagation");
    handler(event);
    expect(runAction).not.toHaveBeenCalled();
    expect(event.defaultPrevented).toBe(true);
    expect(stop).not.toHaveBeenCalled();
  });

  it("leaves plain keys alone", () => {
    const { runAction, handler } = setup();
    const event = keyEvent("KeyC", { ctrlKey: true });
    handler(event);
    expect(runAction).not.toHaveBeenCalled();
    expect(event.defaultPrevented).toBe(false);
  });

  it.each([
    ["newTab", "KeyT", { ctrlKey: true, shiftKey: true }, false],
    ["palette", "KeyP", { ctrlKey: true, shiftKey: true }, true],
    ["settings", "Comma", { ctrlKey: true }, true],
  ])("with a dialog open, %s is acted on: %s", (action, code, init, acted) => {
    const { runAction, handler } = setup(true);
    const event = keyEvent(code, init);
    handler(event);
    expect(runAction.mock.calls).toEqual(acted ? [[action]] : []);
    expect(event.defaultPrevented).toBe(acted);
  });

  it("runs before a focused element's own listener, in the capture phase", () => {
    const runAction = vi.fn();
    const remove = installWindowKeyHandler(window, { runAction, isDialogOpen: () => false });
    const input = document.createElement("textarea");
    document.body.append(input);
    const seen = vi.fn<(event: KeyboardEvent) => void>();
    input.addEventListener("keydown", seen);
    input.dispatchEvent(keyEvent("KeyP", { ctrlKey: true, shiftKey: true }));
    input.dispatchEvent(keyEvent("KeyC", { ctrlKey: true }));
    remove();
    input.remove();
    expect(runAction.mock.calls).toEqual([["palette"]]);
    expect(seen).toHaveBeenCalledTimes(1);
    expect(seen.mock.calls[0][0].code).toBe("KeyC");
  });
});
