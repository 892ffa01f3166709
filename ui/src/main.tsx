import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import "@xterm/xterm/css/xterm.css";
import "./themes/styles";
import "./styles/app.css";
import { App } from "./workspace/App";
import { startWindow } from "./workspace/startup";

void startWindow(() => {
  const root = createRoot(document.getElementById("root")!);
  flushSync(() => root.render(<App />));
});
