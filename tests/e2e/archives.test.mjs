// The archives in Chromium: two bills settled and one deleted at the till, then the closed bills
// as rows and as cards, a search for one of them, a bill opened in the panel, and the deleted
// bill among the deleted ones.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { answerAlert, registerWithStore, uploadItems, withServerAndBrowser } from './support.mjs';

const env = withServerAndBrowser();

// Starts a bill of `count` of `item` and confirms it; the panel stays open on it.
async function confirmedBill(page, item, count) {
  await page.goto(env.server.origin + '/sale');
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

async function settleBill(page, item, count, cash) {
  await confirmedBill(page, item, count);
  await page.click('button:text("Get Payments")');
  await page.click('.payment-section-head:has-text("Cash")');
  await page.fill('input[data-bind="cash"]', String(cash));
  await page.click('.form-buttons button:text("Save")');
  await page.waitForSelector('.alert:has-text("save Pay")', { timeout: 20000 });
  await page.click('.alert-button:text("Ok")');
  await page.waitForSelector('button:text(" close ")', { timeout: 20000 });
  await page.click('button:text(" close ")');
}

async function countIs(page, selector, count) {
  await page.waitForFunction(([s, n]) => document.querySelectorAll(s).length === n, [selector, count], { timeout: 20000 });
}

test('closed bills listed, searched and opened; a deleted bill among the deleted', async () => {
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript(() => {
    new MutationObserver(() => {
      const frame = document.querySelector('iframe.print-frame');
      if (frame && frame.contentWindow) frame.contentWindow.print = () => {};
    }).observe(document, { childList: true, subtree: true });
  });
  await registerWithStore(page, env.server.origin, 'wambui@duka.ke', 'Wambui Kiosk', 'wambui_kiosk');
  const csv = 'name,markedPrice,trackStock,type,startingStock,buyingPrice\r\nSoda,60,TRUE,,100,40\r\nJuice,80,TRUE,,50,50\r\n';
  await uploadItems(page, 'Drinks', csv, 2);

  await settleBill(page, 'Soda', 3, 180);
  await settleBill(page, 'Juice', 2, 160);
  await confirmedBill(page, 'Soda', 1);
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
