// The first minutes of a new shopkeeper, in Chromium against a real server: register, create a
// store, land in the application; sign out and in again; an account with two stores picks one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { register as registerOn, signIn as signInOn, withServerAndBrowser } from './support.mjs';

const env = withServerAndBrowser();
const register = (page, email) => registerOn(page, env.server.origin, email);
const signIn = (page, email) => signInOn(page, env.server.origin, email);

async function createStore(page, name, handle) {
  await page.waitForSelector('#new-store-storeName', { timeout: 20000 });
  await page.fill('#new-store-storeName', name);
  await page.type('#new-store-userName', handle);
  await page.check('#new-store-termsAndConditions');
  await page.waitForSelector('.new-store-submit:not([disabled])');
  await page.click('.new-store-submit');
}

async function openMenu(page) {
  await page.click('.menu-button');
  await page.waitForSelector('text=CHANGE STORE');
}

test('register, create a store and work in the shell; sign out and back in', async () => {
  const context = await env.browser.newContext({ viewport: { width: 800, height: 700 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await register(page, 'wanjiku@duka.ke');
  await createStore(page, 'Mama Wanjiku Shop', 'MamaWanjiku');
  await page.waitForURL(/\/items$/, { timeout: 20000 });
  await page.waitForSelector('#new-store-storeName', { state: 'detached', timeout: 20000 });
  await openMenu(page);
  for (const entry of ['SALE', 'ITEMS', 'CLIENTS', 'ACCOUNTING', 'SETTINGS', 'NOTIFICATION', 'DASHBOARD']) {
    assert.ok(await page.locator(`text=${entry}`).first().isVisible(), entry);
  }
  assert.ok(await page.locator('text=@mamawanjiku').first().isVisible());
  await page.screenshot({ path: `${env.server.data}/../vendrika-shell.png` }).catch(() => {});

  // Sign out from the menu, then in again: the store opens by itself.
  await page.click('.logout-chip');
  await page.click('.alert-button:text("Ok")');
  await page.waitForSelector('#login-email', { timeout: 20000 });
  await signIn(page, 'wanjiku@duka.ke');
  await page.waitForSelector('#login-email', { state: 'detached', timeout: 20000 });
  await openMenu(page);
  assert.ok(await page.locator('text=Mama Wanjiku Shop').first().isVisible());
  assert.deepEqual(errors, []);
  await context.close();
});

test('an account with two stores picks one', async () => {
  const context = await env.browser.newContext({ viewport: { width: 800, height: 700 } });
  const page = await context.newPage();
  await register(page, 'otieno@duka.ke');
  await createStore(page, 'Otieno Hardware', 'otieno_hw');
  await page.waitForSelector('#new-store-storeName', { state: 'detached', timeout: 20000 });
  await openMenu(page);
  await page.click('text=CHANGE STORE');
  await page.click('.store-card-new');
  await createStore(page, 'Otieno Bar', 'otieno_bar');
  // Two stores and no remembered choice: the selection offers both.
  await page.waitForSelector('text=Select Store to Continue', { timeout: 20000 });
  await page.click('.store-card:has-text("Otieno Bar")');
  await page.waitForSelector('text=Select Store to Continue', { state: 'detached', timeout: 20000 });
  await openMenu(page);
  assert.ok(await page.locator('text=@otieno_bar').first().isVisible());
  await context.close();
});
