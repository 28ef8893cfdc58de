// The server under abuse, on loopback: peers that vanish, idle sockets, too many connections from
// one address, big bodies before any authentication, foreign Host headers and forged console
// lines. Every socket the server held for them is released.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { connect } from 'node:net';
import { startServer } from './support.mjs';

let server;
let host;
let port;

before(async () => {
  server = await startServer('src/main/vendrika-server', ['--max-connections-per-address', '100']);
  ({ host, port } = new URL(server.origin));
});
after(async () => { await server?.stop(); });

const descriptors = () => readdirSync(`/proc/${server.pid}/fd`).length;
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

async function settlesTo(baseline, seconds) {
  let now = descriptors();
  for (let i = 0; i < seconds * 10 && now > baseline + 5; i++) {
    await sleep(100);
    now = descriptors();
  }
  return now;
}

function open() {
  return new Promise((ok, fail) => {
    const socket = connect(Number(port), '127.0.0.1', () => ok(socket));
    socket.once('error', fail);
  });
}

// Sends raw bytes and resolves with the status of the first answer (0 when closed unanswered).
function exchange(raw, socket) {
  return new Promise((ok) => {
    let data = '';
    socket.on('data', (d) => {
      data += d;
      if (data.includes('\r\n')) { ok(Number(data.split(' ')[1])); socket.destroy(); }
    });
    socket.on('close', () => ok(0));
    socket.on('error', () => ok(0));
    socket.write(raw);
  });
}

const upgrade = (origin = `http://${host}`) =>
  `GET /live HTTP/1.1\r\nHost: ${host}\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n` +
  `Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: ${origin}\r\n\r\n`;

// A masked client text frame.
function frame(text) {
  const payload = Buffer.from(text);
  const header = payload.length < 126 ? Buffer.from([0x81, 0x80 | payload.length])
    : Buffer.from([0x81, 0x80 | 126, payload.length >> 8, payload.length & 255]);
  const mask = Buffer.from([1, 2, 3, 4]);
  const body = Buffer.from(payload.map((b, i) => b ^ mask[i % 4]));
  return Buffer.concat([header, mask, body]);
}

test('peers that drop their live connection without a close frame release everything', async () => {
  const baseline = descriptors();
  for (let round = 0; round < 3; round++) {
    const sockets = await Promise.all(Array.from({ length: 60 }, open));
    await Promise.all(sockets.map((s) => new Promise((ok) => {
      s.once('data', () => { s.write(frame(JSON.stringify({ t: 'hello', url: '/' }))); setTimeout(ok, 50); });
      s.write(upgrade());
    })));
    sockets.forEach((s) => s.resetAndDestroy());
  }
  const after = await settlesTo(baseline, 10);
  assert.ok(after <= baseline + 5, `descriptors ${baseline} before, ${after} after`);
  assert.equal((await fetch(server.origin + '/')).status, 200);
});

test('idle sockets are closed and one address holds a bounded number of connections', async () => {
  const baseline = descriptors();
  const idle = [];
  for (let i = 0; i < 130; i++) idle.push(await open());
  const closed = idle.map((s) => new Promise((ok) => s.once('close', ok)));
  // Over the limit, connections are refused at once; the rest go after the first-request timeout.
  await Promise.race([Promise.all(closed.slice(100)), sleep(3000)]);
  assert.ok(idle.slice(100).every((s) => s.destroyed || s.readyState !== 'open'), 'the 101st and later are refused');
  await Promise.race([Promise.all(closed), sleep(15000)]);
  assert.ok(idle.every((s) => s.destroyed || s.readyState !== 'open'), 'idle sockets without a request are closed');
  const after = await settlesTo(baseline, 5);
  assert.ok(after <= baseline + 5, `descriptors ${baseline} before, ${after} after`);
});

test('big bodies are refused by route before they are read', async () => {
  const statuses = await Promise.all(Array.from({ length: 20 }, async () => exchange(
    `POST /v1/add-store HTTP/1.1\r\nHost: ${host}\r\nContent-Type: application/json\r\nContent-Length: ${9 << 20}\r\n\r\n{"a":`,
    await open())));
  assert.deepEqual([...new Set(statuses)], [413]);
  // An upload address takes bigger files, but not without limit either.
  assert.equal(await exchange(
    `POST /upload/nothing HTTP/1.1\r\nHost: ${host}\r\nContent-Length: ${64 << 20}\r\n\r\n`, await open()), 413);
});

test('a foreign Host is refused, and no client text forges a console line', async () => {
  assert.equal(await exchange(`GET / HTTP/1.1\r\nHost: attacker.example:${port}\r\n\r\n`, await open()), 421);
  assert.equal((await fetch(server.origin + '/')).status, 200);

  const socket = await open();
  await new Promise((ok) => {
    socket.once('data', () => {
      socket.write(frame(JSON.stringify({ t: 'hello', url: '/' })));
      socket.write(frame(JSON.stringify({ t: 'event', c: 'x\nvendrika-server: forged line', h: 'y' })));
      setTimeout(ok, 300);
    });
    socket.write(upgrade());
  });
  socket.destroy();
  const lines = server.stderr().split('\n');
  assert.ok(!lines.some((l) => l.startsWith('vendrika-server: forged line')), server.stderr());
  assert.ok(lines.every((l) => l.length < 1000));
});

test('a client that never reads is let go once its unread pages pass the bound', async () => {
  const demo = await startServer('tests/vendrika-demo-server');
  try {
    const demoPort = Number(new URL(demo.origin).port);
    const rss = () => Number(readFileSync(`/proc/${demo.pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]);
    const before = rss();
    const socket = await new Promise((ok, fail) => {
      const s = connect(demoPort, '127.0.0.1', () => ok(s));
      s.once('error', fail);
    });
    await new Promise((ok) => {
      socket.once('data', () => { socket.pause(); ok(); });
      socket.write(upgrade().replace(`Host: ${host}`, `Host: 127.0.0.1:${demoPort}`)
        .replace(`Origin: http://${host}`, `Origin: http://127.0.0.1:${demoPort}`));
    });
    socket.write(frame(JSON.stringify({ t: 'hello', url: '/demo' })));
    // Each changed row then a resync: a whole page of 500 rows queued for a reader that never reads.
    for (let i = 0; i < 1500; i++) {
      socket.write(frame(JSON.stringify({ t: 'event', c: 'root', h: 'bump' })));
      socket.write(frame(JSON.stringify({ t: 'resync' })));
    }
    // A paused socket hears nothing of the close: the server's own console line tells.
    const letGo = () => demo.stderr().includes('closed a live connection whose client stopped reading');
    for (let i = 0; i < 200 && !letGo(); i++) await sleep(100);
    assert.ok(letGo(), demo.stderr());
    socket.destroy();
    assert.ok(rss() < before + 64 * 1024, `resident ${before} kB before, ${rss()} kB after`);
    assert.equal((await fetch(demo.origin + '/demo')).status, 200);
  } finally {
    await demo.stop();
  }
});
