// The dashboard in Chromium: two bills settled, then the day's figures in the table and the bar
// chart drawn by Chart.js, the workbook downloaded, and the report printed through the dialog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { registerWithStore, settleBill, silencePrintDialog, uploadItems, withServerAndBrowser } from './support.mjs';

const env = withServerAndBrowser();

test('a day closed and read on the dashboard, exported and printed', async () => {
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await silencePrintDialog(page);
  await registerWithStore(page, env.server.origin, 'njeri@duka.ke', 'Njeri Cafe', 'njeri_cafe');
  const csv = 'name,markedPrice,trackStock,type,startingStock,buyingPrice\r\nSoda,60,TRUE,,100,40\r\nJuice,80,TRUE,,50,50\r\n';
  await uploadItems(page, 'Drinks', csv, 2);

  await settleBill(page, env.server.origin, 'Soda', 3, 180);
  await settleBill(page, env.server.origin, 'Juice', 2, 160);

  await page.goto(env.server.origin + '/dashboard');
  await page.waitForSelector('text=All Sales Reports:');
  await page.waitForSelector('.report-total:has-text("Ksh 340")', { timeout: 20000 });
  await page.selectOption('select[data-bind="viewType"]', 'items');
  await page.waitForSelector('.report-total:has-text("5 Ksh 340")', { timeout: 20000 });
  await page.waitForSelector('.profit-block:has-text("Gross Profit:")');
  assert.match(await page.textContent('.profit-block'), /Net Profit:/);
  // Chart.js drew the two items' series on its canvas.
  await page.waitForSelector('.report-chart[data-chart-drawn="2"]', { timeout: 20000 });
  const canvas = await page.$eval('.report-chart canvas', (c) => ({ w: c.width, h: c.height }));
  assert.ok(canvas.w > 100 && canvas.h > 100, JSON.stringify(canvas));
  await page.screenshot({ path: `${env.server.data}/../vendrika-dashboard.png` }).catch(() => {});

  const [download] = await Promise.all([page.waitForEvent('download'), page.click('button:text("Download Excel file")')]);
  assert.match(download.suggestedFilename(), /^sales report from .*\.xlsx$/);
  const bytes = await readFile(await download.path());
  assert.equal(bytes.subarray(0, 2).toString(), 'PK');

  await page.click('.page-header button:text("Print")');
  const report = await page.waitForFunction(() => {
    const doc = document.querySelector('iframe.print-frame')?.contentDocument;
    return doc && doc.body && doc.body.innerHTML.includes('Report') ? doc.body.innerHTML : null;
  }, null, { timeout: 20000 });
  const html = await report.jsonValue();
  assert.match(html, /\|  Report  \|/);
  assert.match(html, /3 X Soda/);

  assert.deepEqual(errors, []);
  await context.close();
});
