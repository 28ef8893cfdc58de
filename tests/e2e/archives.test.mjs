// The archives in Chromium: two bills settled and one deleted at the till, then the closed bills
// as rows and as cards, a search for one of them, a bill opened in the panel, and the deleted
// bill among the deleted ones.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { answerAlert, confirmedBill, registerWithStore, settleBill, silencePrintDialog, uploadItems, withServerAndBrowser } from './support.mjs';

const env = withServerAndBrowser();

async function countIs(page, selector, count) {
  await page.waitForFunction(([s, n]) => document.querySelectorAll(s).length === n, [selector, count], { timeout: 20000 });
}

test('closed bills listed, searched and opened; a deleted bill among the deleted', async () => {
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await silencePrintDialog(page);
  await registerWithStore(page, env.server.origin, 'wambui@duka.ke', 'Wambui Kiosk', 'wambui_kiosk');
  const csv = 'name,markedPrice,trackStock,type,startingStock,buyingPrice\r\nSoda,60,TRUE,,100,40\r\nJuice,80,TRUE,,50,50\r\n';
  await uploadItems(page, 'Drinks', csv, 2);

  await settleBill(page, env.server.origin, 'Soda', 3, 180);
  await settleBill(page, env.server.origin, 'Juice', 2, 160);
  await confirmedBill(page, env.server.origin, 'Soda', 1);
  await page.click('.bill-actions button:has-text("Delete")');
  await answerAlert(page, 'wrong table', 'okay');
  await page.waitForSelector('button:text("Get Payments")', { state: 'detached', timeout: 20000 });

  // Closed bills, from the sale page's chip: rows, newest first.
  await page.goto(env.server.origin + '/sale');
  await page.click('a.chip:text("Closed Bills")');
  await page.waitForURL(/\/archives\/bills$/);
  await countIs(page, '.archive-row', 2);
  const rows = await page.$$eval('.archive-row', (all) => all.map((r) => r.textContent));
  assert.match(rows[0], /^\d\d:\d\d [AP]M, \d{1,2} [A-Z][a-z]{2}Juice , 160$/);
  assert.match(rows[1], /Soda , 180$/);

  await page.click('.page-header button[aria-label="grid"]');
  await countIs(page, '.archive-card .mini-bill', 2);
  assert.match(await page.textContent('.archive-card'), /2 X Juice/);
  await page.click('.page-header button[aria-label="list"]');
  await countIs(page, '.archive-row', 2);

  await page.fill('.page-header input[data-bind="archiveSearchTerm"]', 'juice');
  await countIs(page, '.archive-row', 1);
  assert.match(await page.textContent('.archive-row'), /Juice/);

  await page.click('.archive-row');
  await page.waitForSelector('.archives-bill .bill-ref:has-text("REF:")', { timeout: 20000 });
  await page.waitForSelector('.archives-bill button:text(" Print receipt ")');
  await page.waitForSelector('.archive-row.selected');
  await page.screenshot({ path: `${env.server.data}/../vendrika-archives.png` }).catch(() => {});
  await page.click('.archives-bill button[aria-label="close bill"]');
  await page.waitForSelector('.archives-bill', { state: 'detached' });

  // Deleted bills: the one deleted before settling.
  await page.goto(env.server.origin + '/sale');
  await page.click('a.chip:text("Deleted Bills")');
  await page.waitForURL(/\/archives\/trash$/);
  await countIs(page, '.archive-row', 1);
  assert.match(await page.textContent('.archive-row'), /Soda , 60$/);
  assert.equal(await page.$('input[data-bind="archiveSearchTerm"]'), null);

  assert.deepEqual(errors, []);
  await context.close();
});
