// @vitest-environment jsdom
import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { normalizeSettings } from "../core/settings";
import { initialState, setState, store } from "../store/store";
import { renderRoot, type PageRoot } from "../testing/pageStubs";
import { TitleBar } from "../workspace/TitleBar";
import { ConnectionsEdgeTab } from "./ConnectionsEdgeTab";

let page: PageRoot | null = null;

afterEach(async () => {
  await page?.unmount();
  page = null;
  store.setState(initialState());
});

describe("the ways into the connections panel", () => {
  it.each([
    [true, false, true],
    [true, true, false],
    [false, false, false],
  ])("edge tab setting %s, panel shown %s: edge tab shown %s", async (edgeTab, shown, expected) => {
    const settings = normalizeSettings({ connections: { edgeTab }, panels: { connections: shown } });
    setState({ settings });
    page = renderRoot();
    await act(async () =>
      page!.root.render(
        <>
          <TitleBar />
          <ConnectionsEdgeTab />
        </>,
      ),
    );
    const tab = page.host.querySelector<HTMLButtonElement>('[data-testid="connections-edge-tab"]');
    expect(tab !== null).toBe(expected);
    const button = page.host.querySelector<HTMLButtonElement>('[data-testid="connections-button"]')!;
    expect(button.title).toBe("Connections (Ctrl+Shift+K)");
    expect(button.classList.contains("on")).toBe(shown);

    // Either way in shows the panel; the title-bar button also hides it again.
    await act(async () => (tab ?? button).click());
    expect(store.getState().settings.panels.connections).toBe(tab ? true : !shown);
  });
});
