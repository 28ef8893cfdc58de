// The profile and device settings pages in Chromium: a shopkeeper renames themself, sets their
// phone, crops a profile photo, then shares the till behind a PIN.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { answerAlert, registerWithStore, withServerAndBrowser } from './support.mjs';

const portrait = fileURLToPath(new URL('../fixtures/portrait_on_its_side.jpg', import.meta.url));

const env = withServerAndBrowser();

async function newShop(page, email, handle) {
  await registerWithStore(page, env.server.origin, email, 'Halima Salon', handle);
}

async function shot(page, name) {
  await page.screenshot({ path: `${env.server.data}/../vendrika-${name}.png` }).catch(() => {});
}

test('name, phone and a cropped photo on the profile; the device then goes multi-user', async () => {
  const context = await env.browser.newContext({ viewport: { width: 1024, height: 760 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await newShop(page, 'halima@duka.ke', 'halima_salon');

  await page.goto(env.server.origin + '/settings/device');
  await page.waitForSelector('text=Kindly Update your Phone number to continue');
  await shot(page, 'device-no-phone');
  await page.click('a.chip:text("update Phone")');
  await page.waitForURL(/\/settings\/my-profile$/);

  // The name, confirmed.
  const name = page.locator('.profile-card .form-field input').first();
  await name.fill('Halima A.');
  await name.blur();
  await page.waitForSelector('.alert:has-text("Change Your Display Name !")');
  await page.click('.alert-button:text("change")');
  await page.waitForFunction(() => !document.querySelector('.alert'));
  assert.equal(await name.inputValue(), 'Halima A.');

  // An emptied name comes back.
  await name.fill('');
  await name.blur();
  await page.waitForFunction(() => document.querySelector('.profile-card .form-field input').value === 'Halima A.');

  // The phone, typed the local way.
  await page.click('button[aria-label="edit phone"]');
  await page.fill('input[data-bind="phone"]', '0712345678');
  await page.click('button[aria-label="save phone"]');
  await answerAlertButton(page, 'Change You Phone number !', 'change');
  await page.waitForSelector('text=Phone: 254712345678');

  // A photo: chosen, cropped in the browser, made and stored on the server.
  const [chooser] = await Promise.all([
    page.waitForEvent('filechooser'),
    page.click('button:has-text("Update Profile Picture")'),
  ]);
  await chooser.setFiles(portrait);
  await page.waitForSelector('.crop-dialog .cropper-crop-box', { timeout: 20000 });
  await shot(page, 'crop');
  await page.click('.crop-use');
  await page.waitForSelector('.profile-photo img', { timeout: 20000 });
  const size = await page.locator('.profile-photo img').evaluate(async (img) => {
    await img.decode();
    return [img.naturalWidth, img.naturalHeight];
  });
  assert.equal(size[0], size[1], 'the crop is square');
  assert.ok(size[0] <= 100, `at most 100 pixels wide: ${size}`);
  await shot(page, 'profile');

  // Multi-user: the first PIN, then the lock screen.
  await page.click('a.back-to-settings');
  await page.goto(env.server.origin + '/settings/device');
  // With a phone the opening asks for the user mode once.
  await answerAlertButton(page, 'Select user mode', 'OK');
  await page.waitForSelector('.alert:has-text("User Mode ")');
  await page.click('.alert-button:text("OK")');
  await page.waitForSelector('text=Multi User');
  await shot(page, 'device');
  await page.click('input[data-bind="lockScreen"]');
  await answerAlert(page, '1234', 'Ok');
  await page.waitForSelector('app-lock-screen', { timeout: 20000 });
  await shot(page, 'locked');
  assert.deepEqual(errors, []);
  await context.close();
});

async function answerAlertButton(page, header, button) {
  await page.waitForSelector(`.alert:has-text("${header}")`);
  await page.click(`.alert:has-text("${header}") .alert-button:text("${button}")`);
  await page.waitForSelector(`.alert:has-text("${header}")`, { state: 'detached' });
}
