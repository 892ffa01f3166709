// What each shortcut action does in this window.

import { explainInPanel } from "../ai/aiStore";
import { currentWindow } from "../bridge";
import { unavailableText } from "../keymap/availability";
import { notifyOnce } from "../store/toasts";
import { zoomText } from "../themes/zoom";
import { updateSettings } from "../store/settings";
import { setState } from "../store/store";
import {
  closeFocusedPane,
  copySelection,
  cycleTab,
  duplicateTab,
  focusDirection,
  goToTab,
  openNewWindow,
  openProfileTab,
  openSettings,
  pasteClipboard,
  restartFocused,
  splitFocusedPane,
  togglePanel,
} from "./workspace";

/** Runs an action; false when it does not apply now (no pane in that direction). */
export function runAction(action: string): boolean | void {
  const missing = unavailableText(action);
  if (missing !== undefined) {
    // Pressing the key again while the note is up adds no second copy.
    notifyOnce(missing);
    return;
  }
  const tabMatch = /^tab([1-8])$/.exec(action);
  if (tabMatch) {
    goToTab(Number(tabMatch[1]));
    return;
  }
  switch (action) {
    case "newTab": return openProfileTab();
    case "newWindow": return void openNewWindow();
    case "closePane": return closeFocusedPane();
    case "duplicateTab": return duplicateTab();
    case "nextTab": return cycleTab(1);
    case "prevTab": return cycleTab(-1);
    case "splitRight": return splitFocusedPane("row");
    case "splitDown": return splitFocusedPane("column");
    case "focusLeft": return focusDirection("left");
    case "focusRight": return focusDirection("right");
    case "focusUp": return focusDirection("up");
    case "focusDown": return focusDirection("down");
    case "palette": return setState((s) => ({ modal: s.modal?.kind === "palette" ? null : { kind: "palette" } }));
    case "find": return setState({ findOpen: true });
    case "copy": return copySelection();
    case "paste": return pasteClipboard();
    case "zoomIn": return zoomText(1, updateSettings);
    case "zoomOut": return zoomText(-1, updateSettings);
    case "zoomReset": return zoomText(0, updateSettings);
    case "toggleAI": return togglePanel("ai");
    case "explainSelection": return explainInPanel();
    case "toggleConnections": return togglePanel("connections");
    case "reconnect": return restartFocused();
    case "settings": return openSettings();
    case "themes": return setState({ modal: { kind: "themes" } });
    case "fullscreen": {
      const w = currentWindow();
      void w.isFullscreen().then((full) => w.setFullscreen(!full)).catch(() => {});
      return;
    }
    case "lastTab": return goToTab("last");
    default: return;
  }
}
