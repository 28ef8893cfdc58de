// Starts a Vendrika server on a free loopback port with a fresh data folder, and Chromium.
import { before, after } from 'node:test';
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(resolve('../../web/package.json'));
const { chromium } = require('playwright-core');

export const buildDir = process.env.VENDRIKA_BUILD || resolve('../../build');

export async function startServer(binary = 'src/main/vendrika-server', extraArgs = [], env = {}) {
  const data = mkdtempSync(join(tmpdir(), 'vendrika-e2e-'));
  const server = { data };
  let child = null;
  let stderr = '';
  const spawnOnData = async () => {
    child = spawn(join(buildDir, binary), ['--listen', '127.0.0.1:0', '--data', data, ...extraArgs], {
      stdio: ['ignore', 'pipe', 'pipe'],
      env: { ...process.env, ...env },
    });
    child.stderr.on('data', (d) => { stderr += d; });
    server.pid = child.pid;
    server.origin = await new Promise((ok, fail) => {
      let out = '';
      child.stdout.on('data', (d) => {
        out += d;
        const m = out.match(/listening on (http:\/\/\S+)/);
        if (m) ok(m[1]);
      });
      child.on('exit', (code) => fail(new Error(`server exited ${code}: ${stderr}`)));
    });
  };
  const end = async () => {
    child.kill('SIGTERM');
    await new Promise((ok) => child.once('exit', ok));
  };
  await spawnOnData();
  return Object.assign(server, {
    stderr: () => stderr,
    // Stops the server, runs `whileStopped` on its data folder, and starts it again (on another
    // port: read origin again).
    async restart(whileStopped = async () => {}) {
      await end();
      await whileStopped(data);
      await spawnOnData();
    },
    async stop() {
      await end();
      rmSync(data, { recursive: true, force: true });
    },
  });
}

// A server (with `serverArgs`) and a browser for the tests of one file, started before them and
// stopped after: read them as env.server and env.browser inside the tests.
export function withServerAndBrowser(serverArgs = []) {
  const env = {};
  before(async () => {
    env.server = await startServer(undefined, serverArgs);
    env.browser = await launchBrowser();
  });
  after(async () => {
    await env.browser?.close();
    await env.server?.stop();
  });
  return env;
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

// The sign-in dialog's flows as a person goes through them, on the server at `origin`.
export const testPassword = 'Duka#2024ok';

export async function register(page, origin, email, password = testPassword) {
  await page.goto(origin + '/');
  await page.waitForSelector('#login-email');
  await page.click('text=Register Email');
  await page.waitForSelector('#login-password1');
  await page.fill('#login-email', email);
  await page.fill('#login-password0', password);
  await page.fill('#login-password1', password);
  await page.click('.auth-submit');
}

// Registers `email` and creates its store, as a new shop owner does; ends on the items page.
export async function registerWithStore(page, origin, email, storeName, handle) {
  await register(page, origin, email);
  await page.waitForSelector('#new-store-storeName', { timeout: 20000 });
  await page.fill('#new-store-storeName', storeName);
  await page.type('#new-store-userName', handle);
  await page.check('#new-store-termsAndConditions');
  await page.waitForSelector('.new-store-submit:not([disabled])');
  await page.click('.new-store-submit');
  await page.waitForURL(/\/items$/, { timeout: 20000 });
}

// The texts of the mails the server in `dataDir` sent to `to`, oldest first (each part's base64
// decoded).
export function mailsTo(dataDir, to) {
  const dir = join(dataDir, 'outbox');
  let files = [];
  try { files = readdirSync(dir).sort(); } catch { return []; }
  return files.map((f) => readFileSync(join(dir, f), 'utf8'))
    .filter((m) => new RegExp(`^To: .*${to.replace('.', '\\.')}`, 'mi').test(m))
    .map((m) => [...m.matchAll(/Content-Transfer-Encoding: base64\r?\n\r?\n([A-Za-z0-9+/=\r\n]+)/g)]
      .map((p) => Buffer.from(p[1].replace(/\s/g, ''), 'base64').toString('utf8')).join('\n'));
}

// The match of `pattern` in the newest mail to `to` that has one, waiting for it a while.
export async function waitForMail(dataDir, to, pattern) {
  for (let i = 0; i < 100; i++) {
    const found = mailsTo(dataDir, to).reverse().map((m) => m.match(pattern)).find(Boolean);
    if (found) return found;
    await new Promise((ok) => setTimeout(ok, 100));
  }
  throw new Error(`no mail to ${to} matching ${pattern}`);
}

// Follows the verification link mailed to `email` at registration, as its owner does: a store
// that invited the address opens for it only then.
export async function verifyAddress(page, dataDir, email) {
  const [link] = await waitForMail(dataDir, email, /\S*\/auth\/verify\?token=[\w-]+/);
  await page.goto(link);
  await page.click('button:text("Verify my email address")');
  await page.waitForSelector('text=Your email address has been verified.');
}

// Types into the sign-in dialog and submits; the caller waits for what it expects next.
export async function signIn(page, origin, email, password = testPassword) {
  await page.goto(origin + '/');
  await page.waitForSelector('#login-email');
  await page.fill('#login-email', email);
  await page.fill('#login-password', password);
  await page.click('.auth-submit');
}

// Types into the open alert's input and presses one of its buttons.
export async function answerAlert(page, value, button) {
  await page.waitForSelector('.alert-input');
  await page.fill('.alert-input', value);
  await page.click(`.alert-button:text("${button}")`);
}

// Makes a folder on the items page and uploads items into it from CSV text; `created` is how many
// the upload must report created.
export async function uploadItems(page, folder, csv, created) {
  await page.click('.action-tile:has-text("New Folder")');
  await answerAlert(page, folder, 'Create');
  await page.click('.folder-open');
  await page.click('.action-tile:has-text("Bulk Upload")');
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#bulk-upload-file')]);
  await chooser.setFiles({ name: 'menu.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
  await page.waitForSelector('.alert-message', { timeout: 20000 });
  const report = await page.textContent('.alert-message');
  if (!report.includes(`${created} created`)) throw new Error(`bulk upload: ${report}`);
  await page.click('.alert-button:text("OK")');
  await page.click('.bulk-upload-modal button[aria-label="close"]');
}

// Opens a new bill at the till with `count` of `item` and confirms it; the panel stays open on it.
export async function confirmedBill(page, origin, item, count) {
  await page.goto(origin + '/sale');
  await page.click('.new-bill');
  await page.waitForSelector('text= Quick Access ');
  await page.click(`.item-thumbnail:has-text("${item}")`);
  await page.fill('.order-modal input[data-bind="orderQuantity"]', String(count));
  await page.click('.order-modal button:text("Okay")');
  await page.waitForSelector('.order-modal', { state: 'detached' });
  await page.click('button:text("Confirm")');
  await page.click('.alert-button:text("Ok")');
  await page.waitForSelector('button:text("Get Payments")', { timeout: 20000 });
}

// Pays the bill open in the panel with `cash` and saves it; the panel stays on the bill.
export async function payInCash(page, cash) {
  await page.click('button:text("Get Payments")');
  await page.click('.payment-section-head:has-text("Cash")');
  await page.fill('input[data-bind="cash"]', String(cash));
  await page.click('.form-buttons button:text("Save")');
  await page.waitForSelector('.alert:has-text("save Pay")', { timeout: 20000 });
  await page.click('.alert-button:text("Ok")');
}

// A confirmed bill of `count` of `item`, paid in `cash` and closed.
export async function settleBill(page, origin, item, count, cash) {
  await confirmedBill(page, origin, item, count);
  await payInCash(page, cash);
  await page.waitForSelector('button:text(" close ")', { timeout: 20000 });
  await page.click('button:text(" close ")');
}

// The print dialog of the page's print frame does nothing (headless Chromium would wait on it).
export async function silencePrintDialog(page) {
  await page.addInitScript(() => {
    new MutationObserver(() => {
      const frame = document.querySelector('iframe.print-frame');
      if (frame && frame.contentWindow) frame.contentWindow.print = () => {};
    }).observe(document, { childList: true, subtree: true });
  });
}
