// Members and a shared till in Chromium: the owner adds a member (who is mailed, registers and
// sees the store) and changes the member's rights live; the till goes multi-user with a PIN,
// locks and unlocks for the owner and for the member (who joins with a temporary PIN from the
// mail), locks itself when idle and gives the open bill back, refuses a sixth wrong PIN, and
// the owner hands the store over through the mailed link.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { answerAlert, register as registerOn, registerWithStore, verifyAddress, waitForMail as waitForMailIn, withServerAndBrowser } from './support.mjs';

const env = withServerAndBrowser();
const owner = 'amani@duka.ke';
const member = 'juma@duka.ke';
const waitForMail = (to, pattern) => waitForMailIn(env.server.data, to, pattern);

async function answerAlertButton(page, header, button) {
  await page.waitForSelector(`.alert:has-text("${header}")`, { timeout: 20000 });
  await page.click(`.alert:has-text("${header}") .alert-button:text("${button}")`);
  await page.waitForSelector(`.alert:has-text("${header}")`, { state: 'detached' });
}

async function lockFromMenu(page) {
  await page.click('button[aria-label="menu"] >> visible=true');
  await page.click('.side-menu .lock-chip');
  await page.waitForSelector('app-lock-screen');
}

async function typePin(page, digits) {
  for (const d of digits) await page.click(`app-lock-screen .lock-key:text-is("${d}")`);
}
async function unlock(page, name, pin) {
  await page.click(`app-lock-screen .lock-user-tile:has-text("${name}")`);
  await typePin(page, pin);
  await page.waitForSelector('app-lock-screen', { state: 'detached', timeout: 20000 });
}

test('members, a shared till with PINs and the idle lock, and a handover', async () => {
  const till = await (await env.browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
  const errors = [];
  till.on('pageerror', (e) => errors.push(e.message));
  await registerWithStore(till, env.server.origin, owner, 'Amani Cafe', 'amani_cafe');
  // The owner's name and phone on the profile (multi-user mode needs a phone).
  await till.goto(env.server.origin + '/settings/my-profile');
  const name = till.locator('.profile-card .form-field input').first();
  await name.fill('Amani');
  await name.blur();
  await answerAlertButton(till, 'Change Your Display Name !', 'change');
  await till.click('button[aria-label="edit phone"]');
  await till.fill('input[data-bind="phone"]', '0712000001');
  await till.click('button[aria-label="save phone"]');
  await answerAlertButton(till, 'Change You Phone number !', 'change');
  await till.waitForSelector('text=Phone: 254712000001');

  // One item to sell.
  // With a phone, the next opening of the store asks for the user mode once; no choice is single.
  await till.goto(env.server.origin + '/items');
  await answerAlertButton(till, 'Select user mode', 'OK');
  await answerAlertButton(till, 'User Mode ', 'OK');
  await till.click('.action-tile:has-text("New Folder")');
  await answerAlert(till, 'Kitchen', 'Create');
  await till.click('.folder-open');
  await till.click('.action-tile:has-text("Bulk Upload")');
  const csv = 'name,markedPrice,trackStock,type,startingStock,buyingPrice\r\nChai,50,FALSE,service,,20\r\n';
  const [chooser] = await Promise.all([till.waitForEvent('filechooser'), till.click('#bulk-upload-file')]);
  await chooser.setFiles({ name: 'menu.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
  await till.waitForSelector('.alert-message:has-text("1 created")', { timeout: 20000 });
  await till.click('.alert-button:text("OK")');
  await till.click('.bulk-upload-modal button[aria-label="close"]');

  // The owner adds a member, who is mailed a welcome.
  await till.goto(env.server.origin + '/settings/participants');
  await till.click('.participant-chip:has-text("Add Participant")');
  await till.fill('#participant-name', 'Juma');
  await till.fill('#participant-email', 'Juma@Duka.ke');
  await till.fill('#participant-phone', '0712000002');
  await till.click('.participant-dialog button:text("Save")');
  await till.waitForSelector(`.participant-chip:has-text("${member}")`, { timeout: 20000 });
  await waitForMail(member, /Amani Cafe/);

  // The member registers on a phone and sees the store; a right given by the owner shows live.
  const phone = await (await env.browser.newContext({ viewport: { width: 390, height: 800 } })).newPage();
  phone.on('pageerror', (e) => errors.push(e.message));
  await registerOn(phone, env.server.origin, member);
  // The store that invited the address opens once the member follows the mailed verification
  // link (anyone may register under any address); a member of one store then opens it at once.
  await verifyAddress(await phone.context().newPage(), env.server.data, member);
  await phone.waitForSelector('#login-email', { state: 'hidden', timeout: 20000 });
  await phone.goto(env.server.origin + '/settings/my-profile');
  await phone.waitForSelector(`text=${member}`, { timeout: 20000 });
  await phone.waitForSelector('text=Sale Items', { timeout: 20000 });
  assert.equal(await phone.locator('li:text-is("Supervise")').count(), 0);
  await till.click(`.participant-chip:has-text("${member}")`);
  await till.click('.participant-dialog button:has-text("Update")');
  await till.click('.participant-dialog label:has-text("Supervisor")');
  await till.click('.participant-dialog button:text("Update")');
  await phone.waitForSelector('li:text-is("Supervise")', { timeout: 20000 });

  // The till goes multi-user: the owner sets a PIN and the lock screen shows; the owner unlocks.
  await till.goto(env.server.origin + '/settings/device');
  await till.click('input[data-bind="lockScreen"]');
  await till.waitForSelector('.alert:has-text("Set your pin for the device")', { timeout: 20000 });
  await answerAlert(till, '12a4', 'Ok');
  await till.waitForSelector('text=use 4 digits (numbers only)');
  await answerAlert(till, '1234', 'Ok');
  await till.waitForSelector('app-lock-screen .lock-user-tile', { timeout: 20000 });
  await unlock(till, 'Amani', '1234');

  // The idle lock after 5 s gives the open bill back. (Each opening of a shared till is locked.)
  await till.goto(env.server.origin + '/settings/device');
  await unlock(till, 'Amani', '1234');
  await till.fill('input.idle-time', '5');
  await till.press('input.idle-time', 'Tab');
  await till.waitForFunction(() => document.querySelector('input.idle-time')?.value === '5');
  await till.goto(env.server.origin + '/sale');
  await unlock(till, 'Amani', '1234');
  await till.click('.new-bill');
  await till.click('.item-thumbnail:has-text("Chai")');
  await till.click('.order-modal button:text("Okay")');
  await till.click('button:text("Confirm")');
  await till.click('.alert-button:text("Ok")');
  await till.waitForSelector('.bill-actions');
  const billAddress = till.url();
  await till.waitForSelector('app-lock-screen', { timeout: 20000 });
  await unlock(till, 'Amani', '1234');
  await till.waitForSelector('.bill-actions', { timeout: 20000 });
  assert.equal(till.url(), billAddress);

  // The member joins the till with a temporary PIN from the mail, which becomes theirs.
  await till.screenshot({ path: `${env.server.data}/../vendrika-bill-back.png` }).catch(() => {});
  await lockFromMenu(till);
  await till.click('.lock-new-user');
  await till.click(`.alert label:has-text("${member}")`);
  await till.click('.alert-button:text("Okay")');
  await answerAlert(till, '0712000002', 'Ok');
  await till.waitForSelector('.alert:has-text("We have sent your temporary pin")', { timeout: 20000 });
  await till.click('.alert-button:text("okay")');
  const [, temporaryPin] = await waitForMail(member, /temporary PIN for Amani Cafe is (\d{4})/);
  await typePin(till, temporaryPin);
  await till.waitForSelector('app-lock-screen', { state: 'detached', timeout: 20000 });
  await till.click('button[aria-label="menu"]');
  await till.waitForSelector(`.menu-admin-email:text("${member}")`);

  // A sixth wrong PIN is refused without being checked.
  await till.click('.side-menu-backdrop');
  await lockFromMenu(till);
  await till.click('app-lock-screen .lock-user-tile:has-text("Juma")');
  const wrong = temporaryPin === '0000' ? '1111' : '0000';
  for (let attempt = 0; attempt < 5; attempt++) {
    await typePin(till, wrong);
    await till.waitForSelector('.alert:has-text("Wrong Pin")', { timeout: 20000 });
    await till.click('.alert-button:text("ok")');
  }
  await typePin(till, temporaryPin);
  await till.waitForSelector('.alert:has-text("try again in 15 min")', { timeout: 20000 });
  await till.click('.alert-button:text("ok")');
  await till.click('app-lock-screen button[aria-label="back"]');

  // The owner hands the store to the member through the mailed link.
  await unlock(till, 'Amani', '1234');
  await till.goto(env.server.origin + '/settings/participants');
  await unlock(till, 'Amani', '1234');
  await till.click('.participant-chip:has-text("Transfer store ownership")');
  await till.click(`.alert label:has-text("${member}")`);
  await till.click('.alert-button:text("Okay")');
  await till.waitForSelector('.alert:has-text("we have sent confirmation link to your email")', { timeout: 20000 });
  await till.click('.alert-button:text("okay")');
  const [link] = await waitForMail(owner, /\S*\/v1\/change_owner\/confirm\?token=[\w-]+/);
  const confirmPage = await (await env.browser.newContext()).newPage();
  await confirmPage.goto(env.server.origin + link.slice(link.indexOf('/v1/')));
  await confirmPage.click('button:text("Confirm")');
  await phone.goto(env.server.origin + '/settings/my-profile');
  await phone.waitForSelector('li:text-is("Store Owner")', { timeout: 20000 });
  assert.deepEqual(errors, []);
});
