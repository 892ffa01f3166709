// The only way the UI reaches the host.
export { errorText } from "../core/errorText";
export { invoke, listen, channel } from "./invoke";
export * from "./commands";
export * from "./shell";
export * from "./update";
export { desktopPlatform, host, hostTranslucency, isPreview, toTranslucency, windowLabel, usesConpty, usesWebgl } from "./host";
export type { OrvaneHost, HostChannel, Translucency } from "./host";
