#!/usr/bin/env node
// Load client: drives a vendrika-server over its live WebSocket protocol as browsers do, with
// many stores and several devices per store working their tills at a human pace, and prints how
// long a tap waits for the server's first answer.
//
//   node bench/load_client.mjs [--stores 100] [--devices 5] [--load 0.25,1,2,4] [--duration 60]
//                              [--server build-release/src/main/vendrika-server | --url http://HOST:PORT]
//                              [--data DIR] [--server-pid PID] [--pin] [--items 6] [--seed 1]
//                              [--setup-concurrency 8] [--by-action]
//
// Build the server first: BUILD_DIR=build-release BUILD_TYPE=Release scripts/build.sh vendrika-server
//
// Without --url it starts the server on the embedded store with a fresh data folder (or --data
// DIR), on a free loopback port; --pin runs the server on cores 0-1 (taskset) and this client on
// the others. Setup goes through the pages: each store's owner registers, opens the store and
// uploads a menu of --items items; the store's other devices sign in as the owner (each device has
// its own device cookie and live session, from its own loopback address per store, as a shop's
// devices share one address). A data folder that was set up before (it holds load-client.json)
// is reused: its owners only sign in. With --url the server is someone else's: give --data (its
// data folder) to have the stored bills checked, and --server-pid for its memory.
//
// Then, for each load factor in turn, every device sells for --duration seconds: new bill, pick
// 1-3 items (sometimes one more of one), confirm, take cash, settle, close; one step every 1-3 s
// divided by the load factor. Each step is one event; its latency runs from sending it to the
// first message the server sends back (usually the patch it caused). The table gives actions/s,
// p50/p99/max of that latency, messages/s and wire bytes per message, and the client's own event
// loop delay (when that grows, the client, not the server, is slow). At the end: the server's
// memory (/proc/PID/status), and every bill the pages acknowledged as confirmed or settled is
// looked for in the stored data (the SQLite file, opened read-only after the server stopped).
// --by-action adds the latencies of each kind of step; --seed changes the devices' choices.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { cpus, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { monitorEventLoopDelay } from 'node:perf_hooks';
import { Device, Recorder, recording } from './load/device.mjs';
import { createStore, openSalePage, registerOwner, sell, signIn, uploadItems } from './load/flows.mjs';
import { storedBills } from './load/stored_bills.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');

function parseArgs(argv) {
  const o = {
    stores: 100, devices: 5, load: [0.25, 1, 2, 4], duration: 60, items: 6, seed: 1,
    server: join(root, 'build-release/src/main/vendrika-server'), url: '', data: '', pin: false,
    serverPid: 0, byAction: false, setupConcurrency: 8,
  };
  for (let i = 0; i < argv.length; i++) {
    const flag = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${flag} needs a value`);
      return argv[++i];
    };
    switch (flag) {
      case '--stores': o.stores = positive(value(), flag); break;
      case '--devices': o.devices = positive(value(), flag); break;
      case '--load': o.load = value().split(',').map((v) => positive(v, flag, true)); break;
      case '--duration': o.duration = positive(value(), flag, true); break;
      case '--items': o.items = positive(value(), flag); break;
      case '--seed': o.seed = positive(value(), flag); break;
      case '--server': o.server = resolve(value()); break;
      case '--url': o.url = value().replace(/\/$/, ''); break;
      case '--data': o.data = resolve(value()); break;
      case '--server-pid': o.serverPid = positive(value(), flag); break;
      case '--setup-concurrency': o.setupConcurrency = positive(value(), flag); break;
      case '--pin': o.pin = true; break;
      case '--by-action': o.byAction = true; break;
      case '--help': case '-h':
        // The comment at the top of this file.
        console.log(readFileSync(fileURLToPath(import.meta.url), 'utf8').split('\n').slice(1)
          .filter((l, i, all) => all.slice(0, i + 1).every((x) => x.startsWith('//')))
          .map((l) => l.replace(/^\/\/ ?/, '')).join('\n'));
        process.exit(0);
        break;
      default: throw new Error(`unknown flag ${flag} (--help lists them)`);
    }
  }
  return o;
}

function positive(text, flag, fraction = false) {
  const n = Number(text);
  if (!(n > 0) || (!fraction && !Number.isInteger(n))) throw new Error(`bad ${flag} value '${text}'`);
  return n;
}

// ---- the server ------------------------------------------------------------------------------

async function startServer(o) {
  const data = o.data || mkdtempSync(join(tmpdir(), 'vendrika-load-'));
  if (!existsSync(o.server)) throw new Error(`no server at ${o.server}: build it (see the top of this file) or pass --server`);
  const args = ['--listen', '127.0.0.1:0', '--data', data,
    '--max-connections-per-address', String(Math.max(256, 4 * o.devices))];
  const [command, commandArgs] = o.pin ? ['taskset', ['-c', '0,1', o.server, ...args]] : [o.server, args];
  const child = spawn(command, commandArgs, { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  child.stderr.on('data', (d) => { log = (log + d).slice(-20000); });
  const origin = await new Promise((ok, fail) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on (http:\/\/\S+)/);
      if (m) ok(m[1]);
    });
    child.on('exit', (code) => fail(new Error(`server exited ${code}: ${log}`)));
  });
  child.stdout.resume();
  return {
    origin, data, pid: child.pid, log: () => log,
    async stop() {
      if (child.exitCode !== null) return;
      child.kill('SIGTERM');
      await new Promise((ok) => child.once('exit', ok));
    },
  };
}

function memoryOf(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    const field = (name) => Number(status.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))?.[1] || 0);
    return { rssMb: field('VmRSS') / 1024, peakMb: field('VmHWM') / 1024 };
  } catch {
    return null;
  }
}

// CPU seconds the server's main thread (its event thread) has used, or null.
function eventThreadSeconds(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/task/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / 100;  // utime + stime, in clock ticks
  } catch {
    return null;
  }
}

function pinSelf() {
  const count = cpus().length;
  if (count < 3) return console.log('# fewer than 3 cores: the client is not pinned');
  execFileSync('taskset', ['-a', '-p', '-c', `2-${count - 1}`, String(process.pid)], { stdio: 'ignore' });
}

// ---- stores and devices ----------------------------------------------------------------------

// Each store's devices connect from the store's own loopback address, as a shop's devices share
// one address and the server counts registrations and connections per address.
// A server elsewhere sees the client's one address.
const storeAddress = (i, origin) => (/^127\./.test(new URL(origin).hostname)
  ? `127.10.${Math.floor(i / 250)}.${(i % 250) + 1}` : undefined);

const MENU = ['Chai', 'Mandazi', 'Chapati', 'Samosa', 'Pilau', 'Ugali', 'Sukuma', 'Beans', 'Soda', 'Juice',
  'Coffee', 'Rice'];

function storePlan(i, itemCount) {
  return {
    email: `owner${i}@shop${i}.ke`,
    name: `Shop ${i}`,
    handle: `shop_${i}_${Date.now().toString(36)}`,
    items: Array.from({ length: itemCount }, (_, k) => ({
      name: `${MENU[k % MENU.length]}${k >= MENU.length ? ' ' + (Math.floor(k / MENU.length) + 1) : ''}`,
      price: 20 + 10 * ((i + 3 * k) % 15),
    })),
  };
}

async function inBatches(list, size, fn) {
  let next = 0;
  const workers = Array.from({ length: Math.min(size, list.length) }, async () => {
    while (next < list.length) {
      const index = next++;
      await fn(list[index], index);
    }
  });
  await Promise.all(workers);
}

async function setUp(o, origin, data) {
  const manifestPath = data ? join(data, 'load-client.json') : '';
  const manifest = manifestPath && existsSync(manifestPath) ? JSON.parse(readFileSync(manifestPath, 'utf8')) : { stores: [] };
  const stores = [];
  for (let i = 0; i < o.stores; i++) stores.push(manifest.stores[i] ? { ...manifest.stores[i], known: true } : { ...storePlan(i, o.items), known: false });
  const created = stores.filter((s) => !s.known).length;
  console.log(`# setting up ${o.stores} stores (${created} to register, ${o.stores - created} reused) x ${o.devices} devices`);
  const started = Date.now();
  const devices = [];
  let done = 0;
  await inBatches(stores, o.setupConcurrency, async (store, i) => {
    const localAddress = storeAddress(i, origin);
    const owner = new Device({ origin, localAddress, name: `store ${i} device 0` });
    if (!store.known) {
      await registerOwner(owner, store.email);
      await createStore(owner, store.name, store.handle);
      await uploadItems(owner, 'Menu', store.items);
      if (manifestPath) {
        manifest.stores[i] = { email: store.email, name: store.name, handle: store.handle, items: store.items };
        writeFileSync(manifestPath, JSON.stringify(manifest, null, 1));
      }
    } else {
      await signIn(owner, store.email);
    }
    const mine = [owner];
    for (let d = 1; d < o.devices; d++) {
      const dev = new Device({ origin, localAddress, name: `store ${i} device ${d}` });
      await signIn(dev, store.email);
      mine.push(dev);
    }
    for (const dev of mine) await openSalePage(dev);
    devices.push(...mine.map((dev) => ({ dev, store: i })));
    if (++done % 10 === 0) console.log(`#   ${done} stores ready (${((Date.now() - started) / 1000).toFixed(0)} s)`);
  });
  console.log(`# setup took ${((Date.now() - started) / 1000).toFixed(1)} s`);
  return { devices, stores };
}

// ---- measuring -------------------------------------------------------------------------------

function mulberry32(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function percentile(sorted, p) {
  if (!sorted.length) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

const fixed = (n, digits = 1) => (Number.isFinite(n) ? n.toFixed(digits) : '-');
const pad = (cells, widths) => cells.map((c, i) => String(c).padStart(widths[i])).join('  ');

function summary(factor, rec, seconds, lag, devices) {
  const sorted = [...rec.first].sort((a, b) => a - b);
  const failures = [...rec.failures.values()].reduce((a, b) => a + b, 0);
  return {
    factor, devices, actionsPerSecond: sorted.length / seconds, p50: percentile(sorted, 50), p99: percentile(sorted, 99),
    max: sorted.length ? sorted[sorted.length - 1] : NaN, messagesPerSecond: rec.messages / seconds,
    bytesPerMessage: rec.messages ? rec.bytes / rec.messages : NaN, unanswered: rec.unanswered, failures,
    lagP99: lag.percentile(99) / 1e6, rec,
  };
}

const HEAD = ['load', 'devices', 'actions/s', 'p50 ms', 'p99 ms', 'max ms', 'msgs/s', 'bytes/msg', 'unanswered', 'errors',
  'client lag p99 ms', 'event ms/action'];
const WIDTHS = HEAD.map((h) => Math.max(h.length, 7));

function row(s) {
  return pad([`x${s.factor}`, s.devices, fixed(s.actionsPerSecond), fixed(s.p50, 2), fixed(s.p99, 2), fixed(s.max, 1),
    fixed(s.messagesPerSecond), fixed(s.bytesPerMessage, 0), s.unanswered, s.failures, fixed(s.lagP99, 1),
    s.eventMsPerAction === null ? '-' : fixed(s.eventMsPerAction, 2)], WIDTHS);
}

function byActionTable(s) {
  const lines = [`  x${s.factor} by action:`];
  for (const [kind, list] of [...s.rec.byKind.entries()].sort()) {
    const sorted = [...list].sort((a, b) => a - b);
    lines.push(`    ${kind.padEnd(16)} n=${String(sorted.length).padStart(6)}  p50 ${fixed(percentile(sorted, 50), 2).padStart(7)}` +
      `  p99 ${fixed(percentile(sorted, 99), 2).padStart(7)}  max ${fixed(sorted[sorted.length - 1], 1).padStart(7)}` +
      `  answer ${fixed(s.rec.bytesByKind.get(kind) / sorted.length, 0).padStart(6)} B`);
  }
  return lines.join('\n');
}

async function main() {
  let o;
  try {
    o = parseArgs(process.argv.slice(2));
  } catch (e) {
    console.error(e.message);
    process.exit(2);
  }
  if (o.pin) pinSelf();
  const server = o.url ? null : await startServer(o);
  const origin = o.url || server.origin;
  const data = server ? server.data : o.data;
  const pid = server ? server.pid : o.serverPid;
  console.log(`# server ${origin}${data ? `, data ${data}` : ''}${o.pin ? ', pinned to cores 0-1' : ''}`);
  let exitCode = 0;
  try {
    recording.current = new Recorder();  // setup is not measured
    const { devices, stores } = await setUp(o, origin, data);
    const memoryAfterSetup = pid ? memoryOf(pid) : null;
    const before = data ? storedBills(join(data, 'vendrika.db')) : null;

    const counts = stores.map(() => ({ confirmed: 0, settled: 0 }));
    const errors = new Map();
    const errorFiles = new Map();
    let snapshots = '';
    let factor = o.load[0];
    let running = true;
    const sellers = devices.map(({ dev, store }, n) => {
      const mine = mulberry32(o.seed * 7919 + n);
      let first = true;
      return sell(dev, {
        running: () => running,
        // The first pause spreads the devices' starts over a whole pace.
        pause: () => (first ? ((first = false), mine() * 3000) : 1000 + mine() * 2000) / factor,
        random: mine,
        counts: counts[store],
        onError: (e, dev) => {
          const what = e.message.replace(/store \d+ device \d+/, 'device').replace(/ on \/\S*/, '');
          recording.current.failed(what);
          errors.set(what, (errors.get(what) || 0) + 1);
          // The page of the first failure of each kind is kept for a look.
          if (errors.get(what) === 1) {
            snapshots ||= mkdtempSync(join(tmpdir(), 'vendrika-load-pages-'));
            const file = join(snapshots, `failure-${errors.size}.html`);
            writeFileSync(file, `<!-- ${dev.name} at ${dev.url}: ${e.message} -->\n${dev.page.root.outerHtml}`);
            errorFiles.set(what, file);
          }
        },
      });
    });

    const results = [];
    console.log(pad(HEAD, WIDTHS));
    const lag = monitorEventLoopDelay({ resolution: 5 });
    lag.enable();
    for (const f of o.load) {
      factor = f;
      recording.current = new Recorder();
      lag.reset();
      const began = performance.now();
      const cpuBefore = pid ? eventThreadSeconds(pid) : null;
      await new Promise((ok) => setTimeout(ok, o.duration * 1000));
      const cpuAfter = pid ? eventThreadSeconds(pid) : null;
      const s = summary(f, recording.current, (performance.now() - began) / 1000, lag, devices.length);
      const actions = s.actionsPerSecond * ((performance.now() - began) / 1000);
      s.eventMsPerAction = cpuBefore === null || cpuAfter === null || !actions ? null : ((cpuAfter - cpuBefore) * 1000) / actions;
      results.push(s);
      console.log(row(s));
    }
    lag.disable();
    running = false;
    await Promise.all(sellers);
    if (o.byAction) for (const s of results) console.log(byActionTable(s));
    if (errors.size) {
      console.log('# errors:');
      for (const [what, n] of errors) console.log(`#   ${n} x ${what}${errorFiles.has(what) ? ` (page: ${errorFiles.get(what)})` : ''}`);
    }
    const memory = pid ? memoryOf(pid) : null;
    if (memory) {
      console.log(`# server memory: RSS ${fixed(memory.rssMb)} MB at the end (peak ${fixed(memory.peakMb)} MB;` +
        ` ${fixed(memoryAfterSetup?.rssMb)} MB after setup)`);
    }
    for (const { dev } of devices) dev.close();

    // Everything the pages acknowledged must be stored: looked for once the server has stopped.
    if (server) await server.stop();
    if (before) {
      const after = storedBills(join(data, 'vendrika.db'));
      const acknowledged = counts.reduce((a, c) => ({ confirmed: a.confirmed + c.confirmed, settled: a.settled + c.settled }),
        { confirmed: 0, settled: 0 });
      let lost = 0;
      stores.forEach((store, i) => {
        const handle = store.handle.toLowerCase();
        const was = before.get(handle) || { bills: 0, settled: 0 };
        const now = after.get(handle) || { bills: 0, settled: 0 };
        const stored = { confirmed: now.bills - was.bills, settled: now.settled - was.settled };
        if (stored.confirmed < counts[i].confirmed || stored.settled < counts[i].settled) {
          lost++;
          console.log(`# LOST in store ${i} (${handle}): acknowledged ${counts[i].confirmed} confirmed / ` +
            `${counts[i].settled} settled, stored ${stored.confirmed} / ${stored.settled}`);
        }
      });
      const total = [...after.values()].reduce((a, c) => ({ bills: a.bills + c.bills, settled: a.settled + c.settled }), { bills: 0, settled: 0 });
      const totalBefore = [...before.values()].reduce((a, c) => ({ bills: a.bills + c.bills, settled: a.settled + c.settled }), { bills: 0, settled: 0 });
      console.log(`# bills acknowledged: ${acknowledged.confirmed} confirmed, ${acknowledged.settled} settled; stored: ` +
        `${total.bills - totalBefore.bills} new bills, ${total.settled - totalBefore.settled} newly settled` +
        (lost ? ` — ${lost} stores lost some` : ' — nothing lost'));
      if (lost) exitCode = 1;
    } else {
      console.log('# stored bills not checked (no data folder: give --data with --url)');
    }
  } catch (e) {
    console.error(e.stack || e.message);
    if (server) console.error(`server log (last part):\n${server.log().slice(-3000)}`);
    exitCode = 1;
  } finally {
    if (server) await server.stop();
    if (server && !o.data) console.log(`# the data folder stays: --data ${server.data} runs again on its stores`);
  }
  process.exit(exitCode);
}

main();
