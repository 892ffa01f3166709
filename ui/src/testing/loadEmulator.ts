// Every test file starts with the emulator loaded, as the window does before its first terminal.
import { loadEmulator } from "../terminal/emulator";

await loadEmulator();
