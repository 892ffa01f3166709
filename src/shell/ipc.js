// The host side of the bridge as page script sees it. Injected before any page script runs.
(() => {
  "use strict";
  const config = __ORVANE_CONFIG__;
  const post = (message) => window.webkit.messageHandlers.orvane.postMessage(JSON.stringify(message));

  const unwrap = (replyText) => {
    const reply = JSON.parse(replyText);
    if (Object.prototype.hasOwnProperty.call(reply, "err")) throw reply.err;
    return reply.ok;
  };
  const send = (message) =>
    post(message).then(unwrap, (error) => {
      throw typeof error === "string" ? error : String(error && error.message ? error.message : error);
    });

  const decodeBase64 =
    typeof Uint8Array.fromBase64 === "function"
      ? (text) => Uint8Array.fromBase64(text)
      : (text) => {
          const binary = atob(text);
          const bytes = new Uint8Array(binary.length);
          for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
          return bytes;
        };

  // The settings decide the window's first frame: asked for as the document starts, so that the
  // answer travels while the page's script loads. It goes to the first settings_load call without
  // arguments; later calls ask again. (Asking for more this early, host facts and profiles, made
  // start-up slower: their work competes with the page's script for the processor.)
  const early = new Map();
  for (const cmd of ["settings_load"]) {
    const reply = send({ kind: "invoke", cmd, args: {} });
    reply.catch(() => {});
    early.set(cmd, reply);
  }
  const takeEarly = (command, args) => {
    if (args !== undefined && Object.keys(args).length > 0) return undefined;
    const reply = early.get(command);
    early.delete(command);
    return reply;
  };

  // Content-security-policy violations of this page, kept for diagnostics.
  const cspViolations = [];
  document.addEventListener("securitypolicyviolation", (e) => {
    cspViolations.push({ directive: e.violatedDirective, blocked: e.blockedURI, source: e.sourceFile });
  });

  const channels = new Map();
  let nextChannel = 1;
  // A benchmark's observer of channel deliveries (bench/window/key_trace.mjs), else null.
  let deliveryTrace = null;
  const listeners = new Map();

  const host = {
    windowLabel: config.windowLabel,
    ptyKind: config.ptyKind,
    terminalRenderer: config.terminalRenderer,
    translucency: config.translucency,
    invoke: (command, args) =>
      takeEarly(String(command), args) ??
      send({ kind: "invoke", cmd: String(command), args: args === undefined ? {} : args }),
    shell: (op, args) => send({ kind: "shell", op: String(op), args: args === undefined ? {} : args }),
    channel(handler) {
      const id = nextChannel++;
      channels.set(id, handler);
      return {
        id,
        toJSON: () => ({ __orvaneChannel: id }),
        close: () => channels.delete(id),
      };
    },
    listen(event, handler) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const entry = { handler };
      set.add(entry);
      return () => set.delete(entry);
    },
    cspViolations: () => cspViolations.slice(),
    traceDeliveries(observer) {
      deliveryTrace = typeof observer === "function" ? observer : null;
    },
    // Called by the host. Returns a promise that settles when the receiver has consumed the
    // message (flow control); resolves false when the channel no longer exists.
    // kind: 0 JSON text, 1 base64 of bytes, 2 bytes that are UTF-8 text, handed over as a string.
    async _deliver(id, data, kind) {
      const handler = channels.get(id);
      if (!handler) return false;
      if (deliveryTrace) deliveryTrace(id, kind, data.length);
      const message = kind === 2 ? data : kind === 1 ? decodeBase64(data) : JSON.parse(data);
      try {
        await handler(message);
      } catch (error) {
        console.error("channel handler failed", error);
      }
      return true;
    },
    _event(name, payloadText) {
      const set = listeners.get(name);
      if (!set) return;
      const payload = JSON.parse(payloadText);
      for (const entry of [...set]) {
        try {
          entry.handler(payload);
        } catch (error) {
          console.error("event handler failed", error);
        }
      }
    },
  };
  Object.defineProperty(window, "__ORVANE__", { value: Object.freeze(host), writable: false, configurable: false });
})();
