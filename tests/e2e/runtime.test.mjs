// The live-view runtime in a real browser: the demo page's button, bound input, alert with an
// input, toast, navigation, key filters, and the server's refusal of foreign origins.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { connect } from 'node:net';
import { startServer, launchBrowser } from './support.mjs';

let server;
let browser;

before(async () => {
  server = await startServer('tests/vendrika-demo-server');
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

test('entry document, routes and sounds come from the embedded table', async () => {
  for (const path of ['/', '/sale', '/settings/nothing']) {
    const res = await fetch(server.origin + path);
    assert.equal(res.status, 200);
    assert.match(await res.text(), /<title>vendrika App<\/title>[\s\S]*<app-root><\/app-root>/);
    assert.match(res.headers.get('content-security-policy'), /default-src 'self'/);
  }
  const sound = await fetch(server.origin + '/assets/success.mp3');
  assert.equal(sound.headers.get('content-type'), 'audio/mpeg');
  assert.ok((await sound.arrayBuffer()).byteLength > 1000);
  assert.equal((await fetch(server.origin + '/bad%zzpath')).status, 400);
});

test('one changed row of a long page travels alone and lands in place', async () => {
  const page = await browser.newPage();
  const frames = [];
  page.on('websocket', (ws) => ws.on('framereceived', (f) => frames.push(f.payload)));
  await page.goto(server.origin + '/');
  await page.waitForSelector('#rows li:nth-child(500)');
  const full = frames.reduce((n, f) => n + Buffer.byteLength(f), 0);
  await page.evaluate(() => { document.querySelector('#rows li:nth-child(1)').dataset.mark = 'kept'; });
  frames.length = 0;
  await page.click('#bump');
  await page.waitForSelector('#rows li:nth-child(251):has-text("Row 250 sold 1")');
  const received = frames.reduce((n, f) => n + Buffer.byteLength(f), 0);
  assert.ok(full > 20000, `the first page is the whole list (${full} bytes)`);
  assert.ok(received < 2000, `one row changed, ${received} bytes received`);
  assert.equal(await page.getAttribute('#rows li:nth-child(1)', 'data-mark'), 'kept');
  assert.equal(await page.locator('#rows li').count(), 500);
  await page.close();
});

test('a live connection from a foreign origin is refused', async () => {
  const { host, hostname, port } = new URL(server.origin);
  const attempt = (origin) => new Promise((ok, fail) => {
    const socket = connect(Number(port), hostname, () => socket.write(
      `GET /live HTTP/1.1\r\nHost: ${host}\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n` +
      `Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: ${origin}\r\n\r\n`));
    socket.once('data', (d) => { ok(Number(String(d).split(' ')[1])); socket.destroy(); });
    socket.once('error', fail);
  });
  assert.equal(await attempt('http://evil.example'), 403);
  assert.equal(await attempt(`http://${host}`), 101);
});

test('button, bound input, alert with input, toast and navigation work', async () => {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  await page.goto(server.origin + '/demo');
  await page.click('#inc');
  await page.click('#inc');
  await page.waitForSelector('#inc:text("Count 2")');

  await page.fill('#name', 'Achieng');
  await page.waitForSelector('#echo:text("Hello Achieng")');

  await page.click('#ask');
  await page.waitForSelector('.alert .alert-header:text("Your name")');
  assert.equal(await page.getAttribute('.alert', 'class'), 'alert normal');
  await page.click('.alert-button:text("OK")');
  await page.waitForSelector('.alert-input-error:text("A name is required")');
  await page.fill('.alert-input', 'Otieno');
  await page.click('.alert-button:text("OK")');
  await page.waitForSelector('#greeted:text("Otieno")');
  assert.equal(await page.locator('.alert').count(), 0);

  await page.click('#toast');
  const toast = page.locator('.toast.toast-top.color-success');
  await toast.waitFor();
  assert.equal(await toast.textContent(), 'Saved <b>ok</b>');
  await page.waitForSelector('.toast', { state: 'detached', timeout: 5000 });

  await page.click('#goto');
  await page.waitForSelector('#path:text("/sale")');
  assert.equal(new URL(page.url()).pathname + new URL(page.url()).search, '/sale?bill=7');
  await page.goBack();
  await page.waitForSelector('#path:text("/demo")');

  await page.click('#fullscreen');
  await page.waitForSelector('#bridge:text("failed")');
  assert.deepEqual(errors, []);
  await page.close();
});

test('key filters refuse keys before they land', async () => {
  const page = await browser.newPage();
  await page.goto(server.origin + '/');
  await page.waitForSelector('#digits');
  await page.type('#digits', '12a.3');
  assert.equal(await page.inputValue('#digits'), '123');
  await page.type('#decimal', '.1.234');
  assert.equal(await page.inputValue('#decimal'), '1.23');
  await page.type('#handle', 'my shop-1_a');
  assert.equal(await page.inputValue('#handle'), 'myshop1_a');
  await page.close();
});
