// A loopback stand-in for Google's sign-in, as much of it as the program and orvane-cloud use:
// the authorization page (which, like a user who picks an account, sends the browser straight back
// to the program's listener with a code), the token endpoint (which checks the PKCE verifier and
// hands out an RS256-signed identity token) and the key set orvane-cloud checks that token with.
import { createHash, generateKeyPairSync, randomBytes, sign } from "node:crypto";
import http from "node:http";

const ISSUER = "https://accounts.google.com";
const b64url = (data) => Buffer.from(data).toString("base64url");

/**
 * Starts the provider; `account` is who signs in next ({ sub, email }). Its identity tokens are
 * for `clientId`, the one the service checks; the client id a build of the program sends (none,
 * unless the build names one) is not checked here.
 */
export async function startProvider({ clientId, account }) {
  const { privateKey, publicKey } = generateKeyPairSync("rsa", { modulusLength: 2048 });
  const kid = b64url(randomBytes(8));
  const jwk = { ...publicKey.export({ format: "jwk" }), kid, alg: "RS256", use: "sig" };
  // code -> what the authorization request carried
  const codes = new Map();
  const log = [];

  function idToken(who) {
    const now = Math.floor(Date.now() / 1000);
    const header = b64url(JSON.stringify({ alg: "RS256", kid, typ: "JWT" }));
    const claims = b64url(JSON.stringify({ iss: ISSUER, aud: clientId, sub: who.sub, email: who.email, email_verified: true, iat: now, exp: now + 3600 }));
    const signature = sign("RSA-SHA256", Buffer.from(`${header}.${claims}`), privateKey);
    return `${header}.${claims}.${b64url(signature)}`;
  }

  function answer(res, status, body, headers = {}) {
    res.writeHead(status, { "Content-Type": "application/json", ...headers });
    res.end(typeof body === "string" ? body : JSON.stringify(body));
  }

  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    log.push(`${req.method} ${url.pathname}`);
    if (req.method === "GET" && url.pathname === "/o/oauth2/v2/auth") {
      const q = url.searchParams;
      const redirect = q.get("redirect_uri") ?? "";
      if (!/^http:\/\/127\.0\.0\.1:\d+\/$/.test(redirect) || q.get("code_challenge_method") !== "S256") {
        return answer(res, 400, { error: "invalid_request" });
      }
      const code = b64url(randomBytes(12));
      codes.set(code, { challenge: q.get("code_challenge"), redirect, who: { ...account } });
      const back = new URL(redirect);
      back.searchParams.set("code", code);
      back.searchParams.set("state", q.get("state") ?? "");
      res.writeHead(302, { Location: back.toString() });
      return res.end();
    }
    if (req.method === "POST" && url.pathname === "/token") {
      let body = "";
      req.on("data", (d) => (body += d));
      req.on("end", () => {
        const form = new URLSearchParams(body);
        const grant = codes.get(form.get("code") ?? "");
        codes.delete(form.get("code") ?? "");
        const verifier = form.get("code_verifier") ?? "";
        if (!grant || form.get("redirect_uri") !== grant.redirect || b64url(createHash("sha256").update(verifier).digest()) !== grant.challenge) {
          return answer(res, 400, { error: "invalid_grant" });
        }
        answer(res, 200, { id_token: idToken(grant.who), token_type: "Bearer", expires_in: 3600 });
      });
      return;
    }
    if (req.method === "GET" && url.pathname === "/keys") return answer(res, 200, { keys: [jwk] });
    answer(res, 404, { error: "not_found" });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    issuer: ISSUER,
    jwksUrl: `${origin}/keys`,
    /** Who signs in next. */
    signInAs(who) {
      account = who;
    },
    /** An identity token for `who`, as the token endpoint would hand it out. */
    idTokenFor: (who) => idToken(who),
    requests: () => [...log],
    stop: () => new Promise((resolve) => server.close(resolve)),
  };
}
