// The accounting page in Chromium: an expense recorded with a photo of its receipt shows in the
// latest expenditure and leaves an empty form, and an extra income shows in its own list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { registerWithStore, withServerAndBrowser } from './support.mjs';

const env = withServerAndBrowser();
const receiptPhoto = fileURLToPath(new URL('../fixtures/shelf.jpg', import.meta.url));

test('an expense with its receipt photo and an extra income are recorded and listed', async () => {
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await registerWithStore(page, env.server.origin, 'akinyi@duka.ke', 'Akinyi Kiosk', 'akinyi_kiosk');

  await page.goto(env.server.origin + '/accounting');
  await page.click('.accounting-card:has-text("Add Expense")');
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('.accounting-receipt')]);
  await chooser.setFiles(receiptPhoto);
  // The stored receipt picture replaces the camera picture in the form.
  await page.waitForSelector('.accounting-thumbnail[src^="/files/"]', { timeout: 20000 });
  await page.screenshot({ path: `${env.server.data}/../vendrika-accounting.png` }).catch(() => {});
  await page.fill('.accounting-date input[type="datetime-local"]', '2026-12-15T10:30');
  await page.waitForSelector('.accounting-date-chosen:has-text("Dec 15, 2026")');
  await page.fill('input[data-bind="expense.amount"]', '1250');
  await page.selectOption('select[data-bind="expense.category"]', 'other');
  await page.fill('input[data-bind="expense.otherCategory"]', 'Security');
  await page.fill('textarea[data-bind="expense.description"]', 'Night guard for December');
  await page.selectOption('select[data-bind="expense.paymentMethod"]', 'cash');
  await page.click('button:text("Save Expense")');
  await page.waitForSelector('.alert:has-text("Amount 1,250 in other using cash")', { timeout: 20000 });
  await page.click('.alert-button:text("Ok")');
  await page.waitForSelector('.alert:has-text("Expense added successfully")', { timeout: 20000 });
  await page.click('.alert-button:text("OK")');
  const row = page.locator('.accounting-row:has-text("Night guard for December")');
  await row.waitFor({ timeout: 20000 });
  assert.match(await row.textContent(), /December, 15.*1,250\.00/);
  // The saved expense leaves an empty form for the next one.
  await page.waitForSelector('.accounting-thumbnail[src$="camera-outline.svg"]', { timeout: 20000 });
  assert.equal(await page.inputValue('textarea[data-bind="expense.description"]'), '');

  await page.click('.page-header .back-button');
  await page.click('.accounting-card:has-text("Extra Income")');
  await page.fill('.accounting-date input[type="datetime-local"]', '2026-12-15T12:00');
  await page.fill('input[data-bind="extraIncome.amount"]', '300');
  await page.fill('textarea[data-bind="extraIncome.description"]', 'Sold empty crates');
  await page.selectOption('select[data-bind="extraIncome.paymentMethod"]', 'cash');
  await page.click('button:text("Save Income")');
  await page.click('.alert-button:text("Ok")');
  await page.waitForSelector('.alert:has-text("Income added successfully")', { timeout: 20000 });
  await page.click('.alert-button:text("OK")');
  await page.waitForSelector('.accounting-row:has-text("Sold empty crates")', { timeout: 20000 });

  assert.deepEqual(errors, []);
  await context.close();
});
