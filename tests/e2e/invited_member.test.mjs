// An invited member's first steps in Chromium: the welcome mail's link opens the registration
// with the invited address filled in, the new account is told to verify the address first, and
// following the verification link (a page in the application's style) opens the store on the
// page left waiting.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { registerWithStore, testPassword, waitForMail, withServerAndBrowser } from './support.mjs';

const env = withServerAndBrowser();
const member = 'otieno@duka.ke';

test('the welcome link registers the invited address, whose store opens once it is verified', async () => {
  const errors = [];
  const owner = await (await env.browser.newContext({ viewport: { width: 1100, height: 800 } })).newPage();
  owner.on('pageerror', (e) => errors.push(e.message));
  await registerWithStore(owner, env.server.origin, 'wanjiku@duka.ke', 'Wanjiku Shop', 'wanjiku_shop');
  await owner.goto(env.server.origin + '/settings/participants');
  await owner.click('.participant-chip:has-text("Add Participant")');
  await owner.fill('#participant-name', 'Otieno');
  await owner.fill('#participant-email', member);
  await owner.fill('#participant-phone', '0712000003');
  await owner.click('.participant-dialog button:text("Save")');
  const [link] = await waitForMail(env.server.data, member, /http\S*\/\?email=[^\s"<]+/);
  assert.equal(link, `${env.server.origin}/?email=otieno%40duka.ke&view=Register`);

  const phone = await (await env.browser.newContext({ viewport: { width: 390, height: 800 } })).newPage();
  phone.on('pageerror', (e) => errors.push(e.message));
  await phone.goto(link);
  await phone.waitForSelector('#login-password1');
  assert.equal(await phone.inputValue('#login-email'), member);
  assert.doesNotMatch(phone.url(), /email=/, 'the address no longer carries the link');
  await phone.fill('#login-password0', testPassword);
  await phone.fill('#login-password1', testPassword);
  await phone.click('.auth-submit');
  await phone.waitForSelector(`.verify-notice:has-text("Stores that added ${member} as a member")`, { timeout: 20000 });
  await phone.screenshot({ path: `${env.server.data}/../vendrika-verify-notice.png` }).catch(() => {});

  // The verification link, opened beside the waiting page as from the mail, in the app's colours.
  const [verification] = await waitForMail(env.server.data, member, /\S*\/auth\/verify\?token=[\w-]+/);
  const mail = await phone.context().newPage();
  await mail.goto(verification);
  const button = mail.locator('button:text("Verify my email address")');
  assert.equal(await button.evaluate((b) => getComputedStyle(b).backgroundColor), 'rgb(62, 45, 68)');
  assert.equal(await mail.locator('.auth-logo').evaluate((img) => img.naturalWidth > 0), true);
  await mail.screenshot({ path: `${env.server.data}/../vendrika-verify-page.png` }).catch(() => {});
  await button.click();
  await mail.waitForSelector('text=Your email address has been verified.');

  await phone.waitForSelector('.verify-notice', { state: 'detached', timeout: 20000 });
  await phone.waitForSelector('app-new-store[hidden]', { state: 'attached' });
  assert.deepEqual(errors, []);
});
