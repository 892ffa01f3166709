// Which desktop the window runs on, for the few texts and key names that differ.

export type DesktopPlatform = "windows" | "linux";

/** The platform named by a user-agent text; anything but Windows counts as the Linux desktop. */
export function platformFromUserAgent(userAgent: string): DesktopPlatform {
  return /Windows/i.test(userAgent) ? "windows" : "linux";
}

/** Texts that name the operating system's own parts. */
export interface PlatformTexts {
  /** The appearance mode that follows the system's light or dark setting. */
  matchSystem: string;
  /** Where saved passwords live. */
  passwordStore: string;
  /** Key hints of the pane menu's Paste entry. */
  pasteKeys: string;
  /** The machine the program runs on, as a sentence names it. */
  thisDevice: string;
  /** Where else the user's synced connections live. */
  otherDevices: string;
  /** The hint of the copy-on-select setting. */
  copyOnSelectHint: string;
}

const TEXTS: Record<DesktopPlatform, PlatformTexts> = {
  windows: {
    matchSystem: "Match Windows",
    passwordStore: "Windows Credential Manager",
    pasteKeys: "Ctrl+V",
    thisDevice: "this PC",
    otherDevices: "your Mac",
    copyOnSelectHint: "Selecting text copies it, like on Linux.",
  },
  linux: {
    matchSystem: "Match system",
    passwordStore: "your keyring",
    pasteKeys: "Ctrl+Shift+V",
    thisDevice: "this computer",
    otherDevices: "your other devices",
    copyOnSelectHint: "Selecting text copies it.",
  },
};

export function platformTexts(platform: DesktopPlatform): PlatformTexts {
  return TEXTS[platform];
}
