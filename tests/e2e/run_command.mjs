// The README's first command, started as a new user would: `./run.sh` from the checkout, with no
// display, on a free port and a throwaway data folder. It must serve the entry document, and a
// browser that opens it must get the first page over the live connection; then it is stopped.
// Run by ./test.sh on its own (node --test run_command.mjs), so a broken ./run.sh fails CI.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launchBrowser } from './support.mjs';

const checkout = resolve('../..');

function freePort() {
  return new Promise((ok, fail) => {
    const probe = createServer();
    probe.once('error', fail);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => ok(port));
    });
  });
}

async function entryDocument(origin) {
  try {
    const res = await fetch(origin + '/');
    return res.ok ? await res.text() : null;
  } catch {
    return null;
  }
}

test('./run.sh without a display serves Vendrika on VENDRIKA_LISTEN with the data of VENDRIKA_DATA', async () => {
  const port = await freePort();
  const data = mkdtempSync(join(tmpdir(), 'vendrika-run-'));
  const env = { ...process.env, VENDRIKA_LISTEN: `127.0.0.1:${port}`, VENDRIKA_DATA: data };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn(join(checkout, 'run.sh'), [], { cwd: checkout, env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const exited = new Promise((ok) => child.once('exit', (code, signal) => ok({ code, signal })));
  let browser;
  try {
    const origin = `http://127.0.0.1:${port}`;
    // Setup and build are no-ops after ./test.sh has built; a fresh checkout may still build here.
    let html = null;
    for (let i = 0; i < 1800 && html === null && child.exitCode === null; i++) {
      await new Promise((ok) => setTimeout(ok, 200));
      html = await entryDocument(origin);
    }
    assert.ok(html, `./run.sh served nothing on ${origin}:\n${output}`);
    assert.match(html, /<script[^>]+client\.js/);
    assert.ok(output.includes(`listening on ${origin}`), `the address is printed:\n${output}`);

    browser = await launchBrowser();
    const page = await browser.newPage();
    const frames = [];
    page.on('websocket', (ws) => ws.on('framereceived', (f) => frames.push(f.payload)));
    await page.goto(origin + '/');
    await page.waitForSelector('#login-email', { timeout: 30000 });
    assert.ok(frames.length > 0, 'the page arrived over the live connection');
    assert.ok(existsSync(join(data, 'vendrika.db')), 'the store lives in VENDRIKA_DATA');
  } finally {
    await browser?.close();
    child.kill('SIGTERM');
    const { code } = await exited;
    rmSync(data, { recursive: true, force: true });
    assert.equal(code, 0, `./run.sh ends cleanly on SIGTERM:\n${output}`);
  }
});
