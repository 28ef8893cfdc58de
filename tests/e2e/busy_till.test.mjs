// Two tills of a restaurant with 300 open bills: when one opens a bill and when it settles one,
// the other till receives that bill's card (and the recent sale), not its page again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { confirmedBill, payInCash, registerWithStore, settleBill, signIn, uploadItems, withServerAndBrowser } from './support.mjs';

const env = withServerAndBrowser();
const owner = 'baraka@duka.ke';

// Copies the store's one open bill until it has `count`, while the server is stopped.
function copyOpenBill(data, count) {
  execFileSync('sqlite3', [join(data, 'vendrika.db'), `
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count - 1})
    INSERT INTO documents(collection, store, id, data)
    SELECT 'bills', d.store, d.id || 'x' || n.i,
           json_set(d.data, '$.invoiceNumber', json_extract(d.data, '$.invoiceNumber') || '-' || n.i,
                    '$.created.time', json_extract(d.data, '$.created.time') - n.i * 1000)
    FROM documents d, n WHERE d.collection = 'bills' AND json_extract(d.data, '$.active') = 1`]);
}

async function cards(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll('.bill-cards .mini-bill').length === n, count,
                             { timeout: 20000 });
}

// The bytes of the live messages `page` receives while `action` runs and until `done` holds.
async function bytesReceivedDuring(page, action, done) {
  let bytes = 0;
  // The page's socket is open already: its frames are read through the browser's own events.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.enable');
  cdp.on('Network.webSocketFrameReceived', (e) => { bytes += Buffer.byteLength(e.response.payloadData); });
  await action();
  await done();
  await new Promise((ok) => setTimeout(ok, 500));  // anything that follows the change arrives too
  await cdp.detach();
  return bytes;
}

test('another till receives one card when a bill opens and when one is settled', async () => {
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 800 } });
  const till = await context.newPage();
  await registerWithStore(till, env.server.origin, owner, 'Baraka Grill', 'baraka_grill');
  await uploadItems(till, 'Grill', 'name,markedPrice,trackStock,type\r\nNyama,400,FALSE,service\r\nUgali,50,FALSE,service\r\n', 2);
  await settleBill(till, env.server.origin, 'Ugali', 1, 50);  // a day's first sale is behind it
  await confirmedBill(till, env.server.origin, 'Nyama', 1);
  await context.close();

  await env.server.restart((data) => copyOpenBill(data, 300));
  const origin = env.server.origin;
  const pages = [];
  for (const width of [1280, 1280]) {
    const page = await (await env.browser.newContext({ viewport: { width, height: 800 } })).newPage();
    await signIn(page, origin, owner);
    await page.waitForSelector('#login-email', { state: 'hidden', timeout: 20000 });
    await page.goto(origin + '/sale');
    await cards(page, 300);
    pages.push(page);
  }
  const [acting, other] = pages;

  const opened = await bytesReceivedDuring(other, () => confirmedBill(acting, origin, 'Ugali', 2), () => cards(other, 301));
  await acting.click('.bill-sheet button[aria-label="close bill"]');
  const settled = await bytesReceivedDuring(other, async () => {
    await acting.click('.bill-cards .mini-bill:has-text("Ugali")');
    await payInCash(acting, 100);
  }, () => cards(other, 300));
  console.log(`another till received ${opened} bytes when a bill opened, ${settled} when one was settled`);
  assert.ok(opened < 2048, `${opened} bytes when a bill opened`);
  assert.ok(settled < 2048, `${settled} bytes when a bill was settled`);
  // What it received is what it shows: the page agrees with a fresh load.
  const shown = await other.$$eval('.bill-cards .mini-bill', (all) => all.map((c) => c.textContent));
  await other.reload();
  await cards(other, 300);
  assert.deepEqual(await other.$$eval('.bill-cards .mini-bill', (all) => all.map((c) => c.textContent)), shown);
});
