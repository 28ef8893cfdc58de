// The items page in Chromium: a new shopkeeper makes a folder, opens it and comes back, renames
// it, and downloads the (empty) inventory as a spreadsheet.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withServerAndBrowser } from './support.mjs';

const env = withServerAndBrowser();

async function newShop(page) {
  await page.goto(env.server.origin + '/');
  await page.waitForSelector('#login-email');
  await page.click('text=Register Email');
  await page.waitForSelector('#login-password1');
  await page.fill('#login-email', 'akinyi@duka.ke');
  await page.fill('#login-password0', 'Duka#2024ok');
  await page.fill('#login-password1', 'Duka#2024ok');
  await page.click('.auth-submit');
  await page.waitForSelector('#new-store-storeName', { timeout: 20000 });
  await page.fill('#new-store-storeName', 'Akinyi Drinks');
  await page.type('#new-store-userName', 'akinyi_drinks');
  await page.check('#new-store-termsAndConditions');
  await page.waitForSelector('.new-store-submit:not([disabled])');
  await page.click('.new-store-submit');
  await page.waitForURL(/\/items$/, { timeout: 20000 });
  await page.waitForSelector('text=Create Folder', { timeout: 20000 });
}

async function answerAlert(page, value, button) {
  await page.waitForSelector('.alert-input');
  await page.fill('.alert-input', value);
  await page.click(`.alert-button:text("${button}")`);
}

test('make, open, rename a folder and download the inventory', async () => {
  const context = await env.browser.newContext({ viewport: { width: 1024, height: 760 }, acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await newShop(page);

  await page.click('.action-tile:has-text("New Folder")');
  await answerAlert(page, ' Soft/Drinks ', 'Create');
  await page.waitForSelector('.folder-name:text("Soft-Drinks")');
  assert.ok(await page.locator('text=Select Folder').isVisible());

  await page.click('.folder-open');
  await page.waitForSelector('text=: items /Soft-Drinks');
  await page.click('button[aria-label="back"]');
  await page.waitForSelector('text=Select Folder');

  await page.click('.folder-more');
  await page.click('.popover-entry:text(" Rename ")');
  await answerAlert(page, 'Juices', 'rename');
  await page.waitForSelector('.folder-name:text("Juices")');
  await page.screenshot({ path: `${env.server.data}/../vendrika-items.png` }).catch(() => {});

  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 20000 }),
    page.click('.action-tile:has-text("download inventory")'),
  ]);
  assert.match(download.suggestedFilename(), /^Inventory as at .+\.xlsx$/);
  const bytes = await download.createReadStream().then(async (stream) => {
    const chunks = [];
    for await (const chunk of stream) chunks.push(chunk);
    return Buffer.concat(chunks);
  });
  assert.equal(bytes.subarray(0, 2).toString(), 'PK', 'an xlsx file is a zip archive');
  assert.deepEqual(errors, []);
  await context.close();
});
