import { createRoot } from "react-dom/client";
import "@xterm/xterm/css/xterm.css";
import "./themes/styles";
import "./styles/app.css";
import { App } from "./workspace/App";
import { startWindow } from "./workspace/startup";

createRoot(document.getElementById("root")!).render(<App />);
void startWindow();
