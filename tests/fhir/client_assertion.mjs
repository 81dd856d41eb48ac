// Checks a SMART Backend Services client assertion as a token endpoint does,
// with Node's own crypto: the JWT's three parts, its header (alg RS384 or
// ES384, a kid that the JWKS holds with a key of that kind), its signature,
// and its claims (iss = sub = the client id, aud = the token URL, exp in
// the future and at most 5 minutes ahead, a jti never seen before).
import crypto from 'node:crypto';
import fs from 'node:fs';

const maxLifetime = 300;

function part(text) {
  return JSON.parse(Buffer.from(text, 'base64url').toString('utf8'));
}

// The verdict on a JWT: { ok: true, claims } or { ok: false, error } with
// the words a token endpoint answers with.
export function verifyAssertion(jwt, { jwks, clientId, tokenUrl, seen, now = Date.now() / 1000 }) {
  const fail = (error) => ({ ok: false, error });
  const parts = String(jwt).split('.');
  if (parts.length !== 3 || parts.some((p) => !/^[A-Za-z0-9_-]+$/.test(p))) return fail('the assertion is not a JWT');
  let header;
  let claims;
  try {
    header = part(parts[0]);
    claims = part(parts[1]);
  } catch {
    return fail('the assertion is not a JWT');
  }
  if (header.alg !== 'RS384' && header.alg !== 'ES384') return fail(`alg ${header.alg} is not RS384 or ES384`);
  const jwk = (jwks.keys ?? []).find((key) => key.kid === header.kid);
  if (!jwk) return fail(`no key with kid ${header.kid} is registered for this client`);
  if ((header.alg === 'RS384') !== (jwk.kty === 'RSA')) return fail(`alg ${header.alg} does not fit the key ${header.kid}`);
  const key = crypto.createPublicKey({ key: jwk, format: 'jwk' });
  const good = crypto.verify(
    'sha384',
    Buffer.from(`${parts[0]}.${parts[1]}`),
    header.alg === 'ES384' ? { key, dsaEncoding: 'ieee-p1363' } : key,
    Buffer.from(parts[2], 'base64url')
  );
  if (!good) return fail('the signature does not verify');
  if (claims.iss !== clientId || claims.sub !== clientId) return fail('iss and sub must be the client id');
  if (claims.aud !== tokenUrl) return fail(`aud must be ${tokenUrl}`);
  if (typeof claims.exp !== 'number' || claims.exp <= now) return fail('the assertion has expired');
  if (claims.exp > now + maxLifetime + 5) return fail('exp is more than 5 minutes ahead');
  if (typeof claims.jti !== 'string' || claims.jti.length === 0) return fail('the assertion has no jti');
  if (seen.has(claims.jti)) return fail('the jti was used before');
  seen.add(claims.jti);
  return { ok: true, header, claims };
}

// A JWKS of the public halves of PEM keys (public or private), with kids.
export function jwksOf(entries) {
  return {
    keys: entries.map(({ kid, pem }) => {
      const jwk = crypto.createPublicKey(pem).export({ format: 'jwk' });
      return { ...jwk, kid, alg: jwk.kty === 'RSA' ? 'RS384' : 'ES384', use: 'sig' };
    }),
  };
}

// Run alone: node client_assertion.mjs KID=KEY.pem... -- CLIENT TOKEN_URL
// checks the JWTs on standard input, one a line, and prints one verdict a
// line ("ok ALG SECONDS", SECONDS from iat to exp, or the error);
// node client_assertion.mjs jwks KID=KEY.pem... prints the keys' JWKS.
if (import.meta.url === `file://${process.argv[1]}` && process.argv[2] === 'jwks') {
  const keys = process.argv.slice(3).map((arg) => {
    const at = arg.indexOf('=');
    return { kid: arg.slice(0, at), pem: fs.readFileSync(arg.slice(at + 1), 'utf8') };
  });
  console.log(JSON.stringify(jwksOf(keys)));
} else if (import.meta.url === `file://${process.argv[1]}`) {
  const split = process.argv.indexOf('--');
  const keys = process.argv.slice(2, split).map((arg) => {
    const at = arg.indexOf('=');
    return { kid: arg.slice(0, at), pem: fs.readFileSync(arg.slice(at + 1), 'utf8') };
  });
  const [clientId, tokenUrl] = process.argv.slice(split + 1);
  const jwks = jwksOf(keys);
  const seen = new Set();
  for (const jwt of fs.readFileSync(0, 'utf8').split(/\r?\n/).filter(Boolean)) {
    const verdict = verifyAssertion(jwt, { jwks, clientId, tokenUrl, seen });
    console.log(verdict.ok ? `ok ${verdict.header.alg} ${verdict.claims.exp - verdict.claims.iat}` : verdict.error);
  }
}
