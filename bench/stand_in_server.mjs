// A stand-in FHIR server for timing the exporter's sending: on 127.0.0.1 at
// a free port, it stores nothing and answers each transaction Bundle at once
// with a transaction-response of 201s, one per entry. It prints its base URL
// as one line, and the number of Bundles and entries it took on standard
// error when it stops (SIGTERM); a GET answers them so far, as JSON.
//   node bench/stand_in_server.mjs
import http from 'node:http';

let bundles = 0;
let entries = 0;
const server = http.createServer(async (req, res) => {
  // A GET asks what it took so far, for benchmarks of several runs.
  if (req.method === 'GET') {
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ bundles, entries }));
    return;
  }
  const chunks = [];
  for await (const chunk of req) chunks.push(chunk);
  const body = JSON.parse(Buffer.concat(chunks).toString('utf8'));
  const count = body.entry?.length ?? 0;
  bundles += 1;
  entries += count;
  const reply = {
    resourceType: 'Bundle',
    type: 'transaction-response',
    entry: Array.from({ length: count }, () => ({ response: { status: '201 Created' } })),
  };
  res.writeHead(200, { 'Content-Type': 'application/fhir+json' });
  res.end(JSON.stringify(reply));
});
server.keepAliveTimeout = 60000;
server.listen(0, '127.0.0.1', () => {
  console.log(`http://127.0.0.1:${server.address().port}/fhir`);
});
process.on('SIGTERM', () => {
  console.error(`${bundles} Bundles, ${entries} entries`);
  process.exit(0);
});
