// A small OpenAI-style chat service on 127.0.0.1 for end-to-end tests: GET /v1/models and a
// streamed POST /v1/chat/completions (server-sent events). Replies are scripted one per request:
// their text is cut into tokens, the event stream into pieces of a chosen size sent with a delay
// between them, and a reply can hold after some tokens until the test releases it.
import http from "node:http";

/**
 * Starts the service; resolves with { baseUrl, requests, reply(script), release(), closedEarly(), stop() }.
 * Options: key (the Bearer key it accepts), models (ids listed, in order).
 */
export async function startAiService({ key, models = ["gpt-e2e", "other-model"] } = {}) {
  const requests = [];
  const scripts = [];
  let releaseHeld = null;
  let closedEarly = 0;

  const refuse = (res, status, message) => {
    res.writeHead(status, { "content-type": "application/json" });
    res.end(JSON.stringify({ error: { message } }));
  };

  const server = http.createServer((req, res) => {
    if (req.headers.authorization !== `Bearer ${key}`) return refuse(res, 401, "Incorrect API key provided.");
    if (req.method === "GET" && req.url === "/v1/models") {
      res.writeHead(200, { "content-type": "application/json" });
      res.end(JSON.stringify({ object: "list", data: models.map((id) => ({ id, object: "model", context_length: 128000 })) }));
      return;
    }
    if (req.method !== "POST" || req.url !== "/v1/chat/completions") return refuse(res, 404, "Not found.");
    let body = "";
    req.on("data", (d) => (body += d));
    req.on("end", () => {
      const request = JSON.parse(body);
      requests.push(request);
      const script = scripts.shift() ?? { tokens: ["(no reply was scripted)"] };
      void stream(req, res, script);
    });
  });

  async function stream(req, res, { tokens, pieceBytes = 7, delayMs = 15, holdAfter = null }) {
    let open = true;
    res.on("close", () => {
      if (!res.writableEnded) closedEarly++;
      open = false;
    });
    res.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-cache" });
    const events = tokens.map((content) => `data: ${JSON.stringify({ choices: [{ index: 0, delta: { content } }] })}\n\n`);
    const send = async (text) => {
      // Pieces that cut events, lines and UTF-8 sequences anywhere.
      const bytes = Buffer.from(text);
      for (let at = 0; at < bytes.length && open; at += pieceBytes) {
        const flushed = res.write(bytes.subarray(at, at + pieceBytes));
        if (delayMs > 0) await new Promise((r) => setTimeout(r, delayMs));
        else if (!flushed) await drained(res);
      }
    };
    for (let i = 0; i < events.length && open; i++) {
      if (i === holdAfter) await new Promise((resolve) => (releaseHeld = resolve));
      await send(events[i]);
    }
    if (!open) return;
    await send(": keep-alive comment\n\ndata: [DONE]\n\n");
    res.end();
  }

  // With no delay a reply goes as fast as the client reads it: the next write waits only for the
  // socket to take the last one.
  const drained = (res) =>
    new Promise((resolve) => {
      const done = () => {
        res.off("drain", done);
        res.off("close", done);
        resolve();
      };
      res.on("drain", done);
      res.on("close", done);
    });

  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    baseUrl: `http://127.0.0.1:${port}/v1`,
    /** The chat requests received, as parsed JSON bodies, in order. */
    requests,
    /** Scripts the next reply: { tokens, pieceBytes?, delayMs? (0: no pause), holdAfter? }. */
    reply: (script) => scripts.push(script),
    /** Lets a held reply go on. */
    release: () => releaseHeld?.(),
    /** How many replies lost their client before they were complete. */
    closedEarly: () => closedEarly,
    stop: () =>
      new Promise((resolve) => {
        releaseHeld?.();
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}
