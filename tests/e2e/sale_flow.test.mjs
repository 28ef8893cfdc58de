// The sale flow in Chromium, a till and a phone on one store: a bill is started on the till with
// an item whose sugar is linked and an item with a side option, confirmed, and seen live on the
// phone with the sugar drawn; a line is deleted with its reason (and the sugar given back); the
// table is handed to a waiter; two bills are combined and split back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { answerAlert, register as registerOn, signIn as signInOn, verifyAddress, withServerAndBrowser } from './support.mjs';

const env = withServerAndBrowser();
const register = (page, email) => registerOn(page, env.server.origin, email);
async function signIn(page, email) {
  await signInOn(page, env.server.origin, email);
  await page.waitForSelector('#login-email', { state: 'hidden', timeout: 20000 });
}

// A member added to the store as the members page will add one: written into the store's member
// list in the embedded database, read by sessions that open the store afterwards.
function addMember(email) {
  const database = join(env.server.data, 'vendrika.db');
  const member = JSON.stringify({ id: 1, owner: false, details: { email, displayName: 'Juma' },
                                  roles: { sale: true } });
  execFileSync('sqlite3', [database,
    `UPDATE documents SET data = json_set(data, '$.admins[#]', '${email}', '$.adminsDetails[#]', json('${member}'))
     WHERE collection = 'storesAdmins'`]);
}

async function cardTotal(page, text) {
  await page.waitForFunction((t) => [...document.querySelectorAll('.mini-bill')].some((c) => c.textContent.includes(t)),
                             text, { timeout: 20000 });
}

test('take an order on the till, see it on the phone, correct it, hand it over, combine and split', async () => {
  const till = await env.browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await till.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await register(page, 'amani@duka.ke');
  await page.waitForSelector('#new-store-storeName', { timeout: 20000 });
  await page.fill('#new-store-storeName', 'Amani Cafe');
  await page.type('#new-store-userName', 'amani_cafe');
  await page.check('#new-store-termsAndConditions');
  await page.waitForSelector('.new-store-submit:not([disabled])');
  await page.click('.new-store-submit');
  await page.waitForURL(/\/items$/, { timeout: 20000 });

  // The menu: chai with two spoons of sugar, chips with a side of rice or sugar.
  await page.click('.action-tile:has-text("New Folder")');
  await answerAlert(page, 'Kitchen', 'Create');
  await page.click('.folder-open');
  await page.click('.action-tile:has-text("Bulk Upload")');
  const csv = 'name,markedPrice,trackStock,type,startingStock,buyingPrice\r\n' +
              'Chai,50,FALSE,service,,20\r\nSugar,10,TRUE,,100,5\r\nChips,100,FALSE,service,,30\r\nRice,120,FALSE,service,,40\r\n';
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#bulk-upload-file')]);
  await chooser.setFiles({ name: 'menu.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
  await page.waitForSelector('.alert-message:has-text("4 created")', { timeout: 20000 });
  await page.click('.alert-button:text("OK")');
  await page.click('.bulk-upload-modal button[aria-label="close"]');
  await page.click('.item-thumbnail:has-text("Chai")');
  await page.click('.item-modal button[aria-label="more"]');
  await page.click('.popover-entry:text(" Link Item")');
  await page.fill('.link-search', 'sugar');
  await page.click('.link-modal .item-thumbnail:has-text("Sugar")');
  await answerAlert(page, '2', 'Okay');
  await page.waitForSelector('.link-modal', { state: 'detached' });
  await page.click('.item-modal button[aria-label="more"]');
  await page.click('.popover-entry:text(" Close ")');
  await page.click('.item-thumbnail:has-text("Chips")');
  await page.click('.item-modal button[aria-label="more"]');
  await page.click('.popover-entry:text(" Link Option")');
  await page.fill('.link-modal input[data-bind="linkOptionName"]', 'Side');
  for (const name of ['Rice', 'Sugar']) {
    await page.fill('.link-search', name.toLowerCase());
    await page.click(`.link-modal .item-thumbnail:has-text("${name}")`);
    await answerAlert(page, '1', 'Okay');
  }
  await page.click('.link-footer button:text("Save Options")');
  await page.waitForSelector('.link-modal', { state: 'detached' });

  // The till starts a bill and picks both.
  await page.goto(env.server.origin + '/sale');
  await page.click('.new-bill');
  await page.waitForSelector('text= Quick Access ');
  await page.click('.item-thumbnail:has-text("Chai")');
  await page.click('.order-modal button:text("Okay")');
  await page.click('.item-thumbnail:has-text("Chips")');
  await page.click('.order-modal button:text("Okay")');
  await page.waitForSelector('.alert-sub-header:text("Option not selected!")');
  await page.click('.alert-button:text("okay")');
  await page.selectOption('.order-modal .order-option select', { label: 'Sugar' });
  await page.click('.order-modal button:text("Okay")');
  await page.waitForSelector('.order-modal', { state: 'detached' });
  assert.equal(await page.locator('.bill-line.pending').count(), 2);
  await page.fill('.bill-field input >> nth=1', '7');
  await page.click('button:text("Confirm")');
  await page.click('.alert-button:text("Ok")');
  await page.waitForSelector('.bill-actions');
  await page.screenshot({ path: `${env.server.data}/../vendrika-sale-till.png` }).catch(() => {});

  // The phone sees the bill and the sugar drawn: 2 for the chai, 1 for the side.
  const phoneContext = await env.browser.newContext({ viewport: { width: 390, height: 800 } });
  const phone = await phoneContext.newPage();
  phone.on('pageerror', (e) => errors.push(e.message));
  await signIn(phone, 'amani@duka.ke');
  await phone.goto(env.server.origin + '/sale');
  await cardTotal(phone, 'Total: 150.00 /=');
  await phone.screenshot({ path: `${env.server.data}/../vendrika-sale-phone.png` }).catch(() => {});
  await phone.goto(env.server.origin + '/items');
  await phone.click('.folder-open');
  await phone.waitForFunction(() => [...document.querySelectorAll('.item-thumbnail')].some(
    (t) => t.textContent.includes('Sugar') && t.querySelector('.badge')?.textContent.trim() === '97'), null, { timeout: 20000 });

  // A confirmed line deleted with a reason; its sugar comes back and the log says why.
  await page.click('.bill-line:has-text("Chips")');
  await page.click('.bill-line-menu button:text(" Delete")');
  await page.click('.alert-button:text("Delete")');
  await page.waitForSelector('.alert-message:text("You must give a reason for this action")');
  await page.click('.alert-button:text("Okay")');
  await page.click('.bill-line:has-text("Chips")');
  await page.click('.bill-line-menu button:text(" Delete")');
  await answerAlert(page, 'sent back cold', 'Delete');
  await page.waitForFunction(() => !document.querySelector('.bill-line')?.parentElement.textContent.includes('Chips'));
  await phone.waitForFunction(() => [...document.querySelectorAll('.item-thumbnail')].some(
    (t) => t.textContent.includes('Sugar') && t.querySelector('.badge')?.textContent.trim() === '98'), null, { timeout: 20000 });
  await phone.goto(env.server.origin + '/activities');
  await phone.waitForSelector('text=sent back cold', { timeout: 20000 });

  // A second bill, then both combined into one and split back.
  await page.click('button[aria-label="close bill"]');
  await page.click('.new-bill');
  await page.click('.item-thumbnail:has-text("Rice")');
  await page.click('.order-modal button:text("Okay")');
  await page.click('button:text("Confirm")');
  await page.click('.alert-button:text("Ok")');
  await page.click('.bill-actions button:text(" Combine Bills ")');
  await page.check('.combine-dialog input[type="checkbox"] >> nth=0');
  await page.click('.combine-dialog button:text(" Combine ")');
  await page.waitForSelector('text=New Combined Bill');
  await page.click('.bill-dialog button:text(" Confirm ")');
  await page.waitForFunction(() => document.querySelectorAll('.bill-sheet .bill-line:not(.bill-head)').length === 2,
                             null, { timeout: 20000 });
  await phone.goto(env.server.origin + '/sale');
  await cardTotal(phone, 'Total: 170.00 /=');
  assert.equal(await phone.locator('.mini-bill').count(), 1, 'the two bills became one');
  await page.click('.bill-actions button:text(" Split Bill ")');
  await page.click('.bill-dialog button:text(" Confirm ")');
  await page.waitForSelector('.new-bill');
  await phone.waitForFunction(() => document.querySelectorAll('.mini-bill').length === 2, null, { timeout: 20000 });

  // The table goes to a waiter, who then sees it among their bills.
  const waiterContext = await env.browser.newContext({ viewport: { width: 390, height: 800 } });
  const waiter = await waiterContext.newPage();
  waiter.on('pageerror', (e) => errors.push(e.message));
  await register(waiter, 'juma@duka.ke');
  await waiter.waitForSelector('#new-store-storeName', { timeout: 20000 });
  addMember('juma@duka.ke');
  await verifyAddress(waiter, env.server.data, 'juma@duka.ke');
  await page.reload();
  await page.click('.mini-bill:has-text("Chai")');
  await page.click('.bill-actions button:text(" Change Admin ")');
  await page.check('.alert input[value="juma@duka.ke"]');
  await page.click('.alert-button:text("Select")');
  await page.click('button[aria-label="close bill"]');
  await page.waitForSelector('.mini-bill-line:has-text("Juma")', { timeout: 20000 });
  await waiter.goto(env.server.origin + '/sale');
  await cardTotal(waiter, 'Total: 50.00 /=');
  assert.equal(await waiter.locator('.mini-bill').count(), 1, 'a waiter sees only their own bills');

  assert.deepEqual(errors, []);
  await waiterContext.close();
  await phoneContext.close();
  await till.close();
});
