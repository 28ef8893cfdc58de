// The items page in Chromium: a new shopkeeper makes a folder, opens it and comes back, renames
// it, and downloads the (empty) inventory as a spreadsheet; items with photos, stock and
// sub-items; a bulk upload; and a waiter without "Manage Items" who finds no way to change an
// item, even by sending the events himself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { answerAlert, register, registerWithStore, uploadItems, verifyAddress, withServerAndBrowser } from './support.mjs';

const shelfPhoto = fileURLToPath(new URL('../fixtures/shelf.jpg', import.meta.url));

const env = withServerAndBrowser();

async function newShop(page, email = 'akinyi@duka.ke', handle = 'akinyi_drinks') {
  await registerWithStore(page, env.server.origin, email, 'Akinyi Drinks', handle);
  await page.waitForSelector('text=Create Folder', { timeout: 20000 });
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

test('create an item with a photo and a description; a second device sees its stock change', async () => {
  const context = await env.browser.newContext({ viewport: { width: 1100, height: 800 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await newShop(page, 'baraka@duka.ke', 'baraka_bar');
  await page.click('.action-tile:has-text("New Folder")');
  await answerAlert(page, 'Drinks', 'Create');
  await page.click('.folder-open');
  await page.waitForSelector('text=: items /Drinks');
  await page.click('.action-tile:has-text("New Item")');
  await page.waitForSelector('.item-editor');

  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('.photo-upload')]);
  await chooser.setFiles(shelfPhoto);
  await page.waitForSelector('.photo-card img[src^="/files/"]', { timeout: 20000 });
  await page.fill('#item-editor-name', 'Tusker');
  await page.waitForSelector('.rich-text .ql-editor');
  await page.click('.rich-text .ql-editor');
  await page.keyboard.type('Cold lager');
  await page.fill('#item-editor-buyingPrice', '150');
  await page.fill('#item-editor-markedPrice', '250');
  await page.fill('#item-editor-startingStock', '12');
  await page.waitForTimeout(400);  // the description's quiet time
  await page.screenshot({ path: `${env.server.data}/../vendrika-item-editor.png` }).catch(() => {});
  await page.click('button:text("Save ")');
  await page.waitForSelector('.item-editor', { state: 'detached' });
  const tile = page.locator('.item-thumbnail:has-text("Tusker")');
  await tile.waitFor();
  assert.match(await tile.locator('img').getAttribute('src'), /^\/files\//);
  assert.equal((await tile.locator('.badge').textContent()).trim(), '12');

  // A second device on the same store sees the stock received on the first.
  const other = await context.browser().newContext({ viewport: { width: 1100, height: 800 } });
  const second = await other.newPage();
  await second.goto(env.server.origin + '/');
  await second.waitForSelector('#login-email');
  await second.fill('#login-email', 'baraka@duka.ke');
  await second.fill('#login-password', 'Duka#2024ok');
  await second.click('.auth-submit');
  await second.waitForSelector('#login-email', { state: 'hidden', timeout: 20000 });
  await second.click('.menu-button');
  await second.click('.menu-entry[data-arg="/items"]');
  await second.click('.folder-open');
  const secondTile = second.locator('.item-thumbnail:has-text("Tusker")');
  await secondTile.waitFor();

  await tile.click();
  await page.waitForSelector('text=Cold lager');
  await page.click('.chip:text("Add Stock")');
  await page.fill('.receipt-form input[data-bind="quantity"]', '6');
  await page.fill('.receipt-form input[data-bind="buyingPrice"]', '150');
  await page.click('.receipt-form button[type="submit"]');
  await page.click('.alert-button:text("Update")');
  await second.waitForFunction(() => document.querySelector('.item-thumbnail .badge')?.textContent.trim() === '18',
                               null, { timeout: 20000 });
  await page.screenshot({ path: `${env.server.data}/../vendrika-item-view.png` }).catch(() => {});

  // Adjust the count; the adjustment is in the activity log.
  await page.click('.item-modal button[aria-label="more"]');
  await page.click('.popover-entry:text(" Adjust Stock ")');
  await answerAlert(page, '15', 'Ok');
  await page.click('.alert-button:text("Ok")');
  await page.waitForSelector('.item-modal', { state: 'detached' });
  await page.waitForFunction(() => document.querySelector('.item-thumbnail .badge')?.textContent.trim() === '15');

  // A bottle sold by the glass: the sub-item, then one bottle split into ten glasses.
  await tile.click();
  await page.click('.item-modal button[aria-label="more"]');
  await page.click('.popover-entry:text(" subItem ")');
  await page.fill('#sub-item-splitInto', '10');
  await page.fill('.sub-item-dialog input[data-bind="subItem.splitIntoType"]', 'glass');
  await page.waitForTimeout(100);
  await page.click('.sub-item-dialog button[aria-label="divide"]');
  await page.waitForSelector('.item-editor');
  assert.equal(await page.inputValue('#item-editor-buyingPrice'), '15', 'the bottle\'s cost over its glasses');
  await page.fill('#item-editor-markedPrice', '40');
  await page.click('button:text("Save ")');
  await page.waitForSelector('.item-editor', { state: 'detached' });
  const glass = page.locator('.item-thumbnail:has-text("glass - Tusker")');
  await glass.click();
  await page.click('.chip:text("Add Stock From main item")');
  await page.click('.alert-button:text("Update")');
  await page.waitForFunction(() => [...document.querySelectorAll('.item-thumbnail')].some(
    (t) => t.textContent.includes('glass - Tusker') && t.querySelector('.badge')?.textContent.trim() === '10'));
  await page.waitForFunction(() => [...document.querySelectorAll('.item-thumbnail')].some(
    (t) => t.textContent.startsWith('14') && t.textContent.includes('Tusker') && !t.textContent.includes('glass')));
  await page.keyboard.press('Escape');

  // The search finds both by part of the name.
  await page.goto(env.server.origin + '/items');
  await page.fill('.searchbar', 'tusk');
  await page.waitForSelector('text= Searched Results ');
  assert.equal(await page.locator('.item-thumbnail').count(), 2);

  await page.click('.menu-button');
  await page.click('.menu-entry[data-arg="/activities"]');
  await page.waitForSelector('text=Adjusted stock of Tusker to 15', { timeout: 20000 });
  assert.deepEqual(errors, []);
  await other.close();
  await context.close();
});

test('upload three items from a CSV file and refuse linking an item to itself', async () => {
  const context = await env.browser.newContext({ viewport: { width: 1100, height: 800 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await newShop(page, 'chebet@duka.ke', 'chebet_shop');
  await page.click('.action-tile:has-text("New Folder")');
  await answerAlert(page, 'Cleaning', 'Create');
  await page.click('.folder-open');
  await page.waitForSelector('text=: items /Cleaning');
  await page.click('.action-tile:has-text("Bulk Upload")');
  await page.waitForSelector('text= Make Sure you Title March Items key ');
  const csv = 'name,markedPrice,trackStock,type,startingStock,buyingPrice\r\n' +
              'Soap,120,TRUE,,10,80\r\n"Bleach, 1L",250,TRUE,,4,190\r\nBroom,300,FALSE,service,,150\r\n';
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#bulk-upload-file')]);
  await chooser.setFiles({ name: 'items.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
  await page.waitForSelector('.alert-message:has-text("3 created")', { timeout: 20000 });
  await page.click('.alert-button:text("OK")');
  await page.click('.bulk-upload-modal button[aria-label="close"]');
  for (const name of ['Soap', 'Bleach, 1L', 'Broom'])
    await page.locator(`.item-thumbnail:has-text("${name}")`).waitFor();
  assert.equal((await page.locator('.item-thumbnail:has-text("Soap") .badge').textContent()).trim(), '10');

  await page.click('.item-thumbnail:has-text("Soap")');
  await page.click('.item-modal button[aria-label="more"]');
  await page.click('.popover-entry:text(" Link Item")');
  await page.fill('.link-search', 'soap');
  await page.click('.link-modal .item-thumbnail:has-text("Soap")');
  await page.waitForSelector('.alert-header:text("Failed to link item!")');
  assert.deepEqual(errors, []);
  await context.close();
});

test('a waiter without "Manage Items" finds no way to change a price, and a crafted event changes nothing', async () => {
  const ownerContext = await env.browser.newContext({ viewport: { width: 1100, height: 800 } });
  const owner = await ownerContext.newPage();
  const errors = [];
  owner.on('pageerror', (e) => errors.push(e.message));
  await newShop(owner, 'makena@duka.ke', 'makena_bar');
  await uploadItems(owner, 'Drinks', 'name,markedPrice,trackStock,type,startingStock,buyingPrice\r\nSoda,60,TRUE,,10,40\r\n', 1);

  // The owner adds a waiter, taking "Manage Items" off the rights a new member starts with.
  await owner.goto(env.server.origin + '/settings/participants');
  await owner.click('.participant-chip:has-text("Add Participant")');
  await owner.fill('#participant-name', 'Kamau');
  await owner.fill('#participant-email', 'kamau@duka.ke');
  await owner.fill('#participant-phone', '0712000003');
  await owner.uncheck('.participant-dialog label:has-text("Manage Items") input');
  await owner.click('.participant-dialog button:text("Save")');
  await owner.waitForSelector('.participant-chip:has-text("kamau@duka.ke")', { timeout: 20000 });

  const waiterContext = await env.browser.newContext({ viewport: { width: 1100, height: 800 } });
  const waiter = await waiterContext.newPage();
  waiter.on('pageerror', (e) => errors.push(e.message));
  await register(waiter, env.server.origin, 'kamau@duka.ke');
  // The store that invited the address opens once the waiter follows the mailed link.
  await verifyAddress(await waiterContext.newPage(), env.server.data, 'kamau@duka.ke');
  await waiter.waitForSelector('#login-email', { state: 'hidden', timeout: 20000 });
  await waiter.goto(env.server.origin + '/items');
  // A member with a phone is asked once how the device is shared; nobody chosen is one user.
  for (const [header, button] of [['Select user mode', 'OK'], ['User Mode ', 'OK']]) {
    await waiter.click(`.alert:has-text("${header}") .alert-button:text("${button}")`, { timeout: 20000 });
    await waiter.waitForSelector(`.alert:has-text("${header}")`, { state: 'detached' });
  }
  await waiter.click('.folder-open');
  await waiter.waitForSelector('text=: items /Drinks');
  assert.deepEqual(await waiter.locator('.action-tile').allTextContents(), []);
  await waiter.click('.item-thumbnail:has-text("Soda")');
  await waiter.waitForSelector('.item-modal .stock-panel');
  assert.equal(await waiter.locator('.item-modal button[aria-label="featured"]').count(), 0);
  await waiter.click('.item-modal button[aria-label="more"]');
  await waiter.waitForSelector('.popover-entry:text(" Close ")');
  assert.deepEqual((await waiter.locator('.popover-entry').allTextContents()).map((t) => t.trim()), ['Adjust Stock', 'Close']);

  // The events the owner's page would send, sent by hand as the client sends them: the server
  // takes none of them.
  await waiter.evaluate(() => {
    const page = document.querySelector('[data-c="root/items"]');
    const send = (component, handler) => {
      const host = document.createElement('div');
      host.setAttribute('data-c', component);
      const button = document.createElement('button');
      button.setAttribute('data-on', `click:${handler}`);
      host.appendChild(button);
      page.appendChild(host);
      button.click();
    };
    for (const handler of ['editItemFun', 'toggleFeaturedItem', 'deleteItem', 'createNewItem']) send('root/items', handler);
    send('root/items/item', 'updateStockAlertLimit');
    send('root/items/editor', 'saveItem');
  });
  // Events are taken in order: once Close has been, so have the crafted ones.
  await waiter.click('.popover-entry:text(" Close ")');
  await waiter.waitForSelector('.item-modal', { state: 'detached' });
  assert.equal(await waiter.locator('.item-editor').count(), 0);
  assert.equal(await waiter.locator('.alert').count(), 0);
  for (const handler of ['editItemFun', 'toggleFeaturedItem', 'deleteItem', 'createNewItem', 'updateStockAlertLimit'])
    assert.match(env.server.stderr(), new RegExp(`refused an event for a handler not shown: ${handler}`));

  // The owner's page still shows the item as it was.
  await owner.goto(env.server.origin + '/items');
  await owner.click('.folder-open');
  const tile = owner.locator('.item-thumbnail:has-text("Soda")');
  await tile.waitFor();
  assert.match(await tile.textContent(), /Ksh 60/);
  await tile.click();
  await owner.waitForSelector('.item-modal button[aria-label="featured"]');
  assert.equal(await owner.locator('.item-modal button.featured').count(), 0);
  assert.deepEqual(errors, []);
  await waiterContext.close();
  await ownerContext.close();
});
