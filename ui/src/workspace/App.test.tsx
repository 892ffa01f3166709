// @vitest-environment jsdom
import { act } from "react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { getState } from "../store/store";
import { renderRoot, stubMatchMedia } from "../testing/pageStubs";

beforeAll(stubMatchMedia);

describe("a window in a plain browser", () => {
  it("starts with one tab on the default profile and runs the preview shell", async () => {
    const { App } = await import("./App");
    const { startWindow } = await import("./startup");
    const page = renderRoot();
    const root = page.host;
    await act(async () => {
      page.root.render(<App />);
      await startWindow();
    });
    expect(getState().ready).toBe(true);
    expect(root.querySelectorAll('[data-testid="tab"]')).toHaveLength(1);
    expect(root.querySelector('[data-testid="tab-title"]')!.textContent).toBe("PowerShell");
    expect(document.title).toBe("PowerShell — Orvane");
    const host = root.querySelector('[data-testid="pane"] .terminal-host') as HTMLElement;
    expect(host.dataset.session).toBe("s1");

    const { session } = await import("./workspace");
    await vi.waitFor(() => expect(session("s1")!.screenText()).toContain("preview"), { timeout: 3000 });

    await act(async () => {
      root.querySelector<HTMLButtonElement>('[data-testid="new-tab"]')!.click();
    });
    expect(root.querySelectorAll('[data-testid="tab"]')).toHaveLength(2);
    expect(root.querySelector('[data-testid="tab"][data-active="true"]')!.getAttribute("data-tab")).toBe("tab2");
  }, 30000);
});
