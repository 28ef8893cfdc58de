// Taking money in Chromium: a bill paid in cash with change; a credit sale to a client added at
// the till, paid back later on the clients page; an M-Pesa confirmation posted to the server,
// held until the owner confirms the number with its code, appearing on two tills, applied to a
// bill on one and gone from the other; and two tills applying one payment at once, of which
// exactly one bill gets it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { confirmedBill, registerWithStore, uploadItems, signIn as signInOn, withServerAndBrowser } from './support.mjs';

const token = 'e2e-c2b-token';
const env = withServerAndBrowser(['--mpesa-token', token]);

async function signIn(page, email) {
  await signInOn(page, env.server.origin, email);
  await page.waitForSelector('#login-email', { state: 'hidden', timeout: 20000 });
}

// Starts a bill of `count` sodas at 60 and confirms it; the panel stays open on it.
async function answer(page, header, button) {
  await page.waitForSelector(`.alert:has-text("${header}")`, { timeout: 20000 });
  await page.click(`.alert-button:text("${button}")`);
}

async function postConfirmation(payment) {
  const response = await fetch(`${env.server.origin}/c2b/confirm/${token}`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(payment),
  });
  assert.equal(response.status, 200);
  assert.equal((await response.json()).ResultCode, 0);
}

test('cash with change, credit to a new client, M-Pesa applied once across two tills', async () => {
  const till = await env.browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await till.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await registerWithStore(page, env.server.origin, 'baraka@duka.ke', 'Baraka Shop', 'baraka_shop');

  // One item, by bulk upload into a folder: soda at 60.
  const csv = 'name,markedPrice,trackStock,type,startingStock,buyingPrice\r\nSoda,60,TRUE,,100,40\r\n';
  await uploadItems(page, 'Drinks', csv, 1);

  // Cash with change: 3 sodas (180) paid with 200.
  await confirmedBill(page, env.server.origin, 'Soda', 3);
  await page.click('button:text("Get Payments")');
  await page.click('.payment-section-head:has-text("Cash")');
  await page.fill('input[data-bind="cash"]', '200');
  await page.waitForSelector('.bill-total:has-text("-20.00")');
  await page.click('.form-buttons button:text("Save")');
  await answer(page, 'save Pay', 'Ok');
  await page.waitForSelector('.alert:has-text("paid excess 20")');
  await page.click('.alert-button:text("OK")');
  await page.waitForSelector('button:text(" close ")', { timeout: 20000 });
  await page.waitForSelector('.bill-payment:has-text("change")');
  await page.screenshot({ path: `${env.server.data}/../vendrika-payments-cash.png` }).catch(() => {});
  await page.click('button:text(" close ")');

  // The owner allows credit and sets the shop's M-Pesa till number.
  await page.goto(env.server.origin + '/settings/my-store');
  await page.check('input[role="switch"][data-arg="allowCredit"]');
  await page.fill('input[data-bind="shortCode"]', '5566771');
  await page.click('button:text("Save Number")');
  await page.waitForSelector('text=M-Pesa number saved', { timeout: 20000 });
  // A customer pays into it; the payment waits until the owner confirms the number with its code.
  await postConfirmation({ TransactionType: 'Buy Goods', TransID: 'TLM3XK9', TransTime: '20261215101500',
                           TransAmount: '300.00', BusinessShortCode: '5566771', BillRefNumber: '', MSISDN: '254722000111',
                           FirstName: 'Otieno', OrgAccountBalance: '12000.00' });
  await page.fill('input[data-bind="proofCode"]', 'TLM3XK9');
  await page.click('button:text("Confirm Number")');
  await page.waitForSelector('text=M-Pesa number confirmed', { timeout: 20000 });

  // Credit: 2 sodas (120) to a client added at the till.
  await confirmedBill(page, env.server.origin, 'Soda', 2);
  await page.click('button:text("Get Payments")');
  await page.click('button:text("Pay on Credit")');
  await page.click('.client-dialog button:text(" Add client ")');
  await page.fill('.client-popover input[data-bind="name"]', 'Achieng');
  await page.fill('.client-popover input[data-bind="phone"]', '0712345678');
  await page.click('.client-popover button:text("Save")');
  await page.click('.client-popover button:text("Select ")');
  await page.waitForSelector('input[data-bind="credit"]');
  assert.equal(await page.inputValue('input[data-bind="credit"]'), '120');
  await page.click('.form-buttons button:text("Save")');
  await answer(page, 'save Pay', 'Ok');
  await page.waitForSelector('button:text(" close ")', { timeout: 20000 });
  await page.waitForSelector('.bill-payment:has-text("credit")');
  await page.click('button:text(" close ")');

  // Later the client pays 50 of the 120 back in cash, on the clients page.
  await page.goto(env.server.origin + '/clients');
  await page.click('.client-card:has-text("Achieng")');
  await page.waitForSelector('.client-balance:has-text("120")');
  await page.click('.client-payment-head:text("cash")');
  await page.fill('input[data-bind="cash"]', '50');
  await page.waitForSelector('.client-balance:has-text("New Balance:70")');
  await page.click('button:text("Save Pay")');
  await answer(page, 'save Pay', 'Ok');
  await page.waitForSelector('.client-transaction:has-text("Settle account, cash")', { timeout: 20000 });
  await page.waitForSelector('.client-balance:has-text("Balance:70")');

  // M-Pesa: a second till opens the store.
  const phoneContext = await env.browser.newContext({ viewport: { width: 1280, height: 800 } });
  const phone = await phoneContext.newPage();
  phone.on('pageerror', (e) => errors.push(e.message));
  await signIn(phone, 'baraka@duka.ke');

  await confirmedBill(page, env.server.origin, 'Soda', 5);  // 300
  await page.click('button:text("Get Payments")');
  await confirmedBill(phone, env.server.origin, 'Soda', 5);
  await phone.click('button:text("Get Payments")');
  for (const p of [page, phone]) await p.waitForSelector('.payment-wired .badge:text("1")', { timeout: 20000 });

  // Both tills open the payment; the till applies it first, the phone is told it is used.
  await page.click('.payment-wired');
  await phone.click('.payment-wired');
  await page.waitForSelector('.wired-pays-dialog .wired-pay:has-text("TLM3XK9, 5566771 has received ksh 300.00 from Otieno")');
  await phone.waitForSelector('.wired-pays-dialog .wired-pay:has-text("TLM3XK9")');
  await phone.click('.wired-pays-dialog button:text(" use ")');
  await page.click('.wired-pays-dialog button:text(" use ")');
  await answer(page, 'Use this Bill?', 'okay');
  await page.waitForSelector('button:text(" close ")', { timeout: 20000 });
  await answer(phone, 'Use this Bill?', 'okay');
  await phone.waitForSelector('.alert:has-text("The Bill already used")', { timeout: 20000 });
  await phone.click('.alert-button:text("okay")');
  await phone.waitForSelector('.wired-pays-dialog .bill-dialog-note:has-text("No wired payments")', { timeout: 20000 });
  await phone.screenshot({ path: `${env.server.data}/../vendrika-payments-phone.png` }).catch(() => {});
  assert.equal(await phone.locator('.bill-payment').count(), 0, 'the phone\'s bill got nothing');

  assert.deepEqual(errors, []);
  await till.close();
  await phoneContext.close();
});
