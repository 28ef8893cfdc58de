// What a shop's people do, through the controls the pages show (the same steps the browser tests
// take in tests/e2e/support.mjs): an owner registers and opens a store, fills its menu from a CSV
// file, other devices sign in; at the till a bill is opened, lines are picked, the order is
// confirmed, cash is taken and the bill is settled.

export const PASSWORD = 'Duka#2024ok';
const SLOW_MS = 120000;  // password hashing and store creation queue behind each other at setup

export async function registerOwner(dev, email) {
  await dev.open('/');
  await dev.waitFor('#login-email');
  dev.tap('a.auth-link', { hasText: 'Register Email' });
  await dev.waitFor('#login-password1');
  dev.fill('#login-email', email);
  dev.fill('#login-password0', PASSWORD);
  dev.fill('#login-password1', PASSWORD);
  dev.submit('.auth-submit');
  await dev.waitFor('#new-store-storeName', {}, SLOW_MS);
}

// The new-store dialog, as a new owner fills it in; ends on the items page.
export async function createStore(dev, storeName, handle) {
  dev.fill('#new-store-storeName', storeName);
  dev.fill('#new-store-userName', handle);
  dev.check('#new-store-termsAndConditions');
  await dev.waitUntil(() => dev.page.find('.new-store-submit') && !dev.element('.new-store-submit').has('disabled'),
    'the store form to be complete');
  dev.submit('.new-store-submit');
  await dev.waitUntil(() => dev.url === '/items' && !dev.page.find('#new-store-storeName'), 'the items page', SLOW_MS);
}

// A folder of items uploaded as CSV from the items page.
export async function uploadItems(dev, folder, items) {
  const csv = 'name,markedPrice,trackStock,type,startingStock,buyingPrice\r\n' +
    items.map((i) => `${i.name},${i.price},FALSE,service,,${Math.round(i.price / 2)}\r\n`).join('');
  await dev.waitFor('.action-tile', { hasText: 'New Folder' });
  dev.tap('.action-tile', { hasText: 'New Folder' });
  await dev.waitFor('.alert-input');
  dev.fill('.alert-input', folder);
  dev.tap('.alert-button', { text: 'Create' });
  await dev.waitFor('.folder-open');
  dev.tap('.folder-open');
  await dev.waitFor('.action-tile', { hasText: 'Bulk Upload' });
  dev.tap('.action-tile', { hasText: 'Bulk Upload' });
  await dev.waitUntil(() => dev.page.find('#bulk-upload-file') && !dev.element('#bulk-upload-file').has('disabled'),
    'the upload button');
  dev.onChooseFile = () => csv;
  dev.tap('#bulk-upload-file');
  await dev.waitFor('.alert-message', { hasText: `${items.length} created` }, SLOW_MS);
  dev.onChooseFile = null;
  dev.tap('.alert-button', { text: 'OK' });
  await dev.waitGone('.alert-button', { text: 'OK' });
  dev.tap('.bulk-upload-modal button[aria-label="close"]');
  await dev.waitGone('.bulk-upload-modal');
}

export async function signIn(dev, email) {
  await dev.open('/');
  await dev.waitFor('#login-email');
  dev.fill('#login-email', email);
  dev.fill('#login-password', PASSWORD);
  dev.submit('.auth-submit');
  await dev.waitGone('#login-email', {}, SLOW_MS);
}

export async function openSalePage(dev) {
  dev.nav('/sale');
  await dev.waitFor('.new-bill');
}

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// The till's work, one bill after another until `running()` turns false: every step is one tap
// or one typed value, after a pause of `pause()` ms, and waits for the page to show its outcome.
// `counts` learns of every bill the server acknowledged as confirmed and as settled.
export async function sell(dev, { running, pause, random, counts, onError }) {
  while (running()) {
    try {
      await sellOneBill(dev, { running, pause, random, counts });
    } catch (e) {
      onError(e, dev);
      if (!running()) return;
      // Back to a known page: the sale page without a bill open (over the same session, as the
      // browser reconnects when its connection dropped).
      await sleep(1000);
      try {
        if (!dev.connected) await dev.open(dev.url);
        if (dev.page.find('.alert-button')) dev.tap('.alert-button', {}, 'recover');
        dev.nav('/sale');
        await dev.waitFor('.new-bill', {}, 10000);
      } catch (again) {
        onError(again, dev);
        await sleep(5000);
      }
    }
  }
}

async function step(dev, pause, running, act, until, what) {
  await sleep(pause());
  if (!running()) throw new Stop();
  act();
  await dev.waitUntil(until, what);
}

class Stop extends Error {}

async function sellOneBill(dev, { running, pause, random, counts }) {
  const page = dev.page;
  try {
    await step(dev, pause, running, () => dev.tap('.new-bill', {}, 'new bill'),
      () => page.find('.item-thumbnail') && page.find('button', { text: 'Confirm' }) === null, 'the catalogue');
    const lines = 1 + Math.floor(random() * 3);
    for (let n = 1; n <= lines; n++) {
      const items = page.findAll('.item-thumbnail');
      const item = items[Math.floor(random() * items.length)];
      await step(dev, pause, running, () => dev.tapElement(item, 'pick item'), () => page.find('.order-modal'), 'the order dialog');
      if (random() < 0.5) {
        const before = quantityShown(dev);
        await step(dev, pause, running, () => dev.tap('.order-modal button[aria-label="more"]', {}, 'quantity +1'),
          () => quantityShown(dev) !== before, 'the quantity to grow');
      }
      // The same item picked again joins its line: the pending quantity grows either way.
      const pendingBefore = pendingQuantity(dev);
      await step(dev, pause, running, () => dev.tap('.order-modal button', { text: 'Okay' }, 'add line'),
        () => !page.find('.order-modal') && pendingQuantity(dev) > pendingBefore, 'the pending line');
    }
    await step(dev, pause, running, () => dev.tap('button', { text: 'Confirm' }, 'confirm'),
      () => page.find('.alert-button', { text: 'Ok' }), 'the confirm question');
    await step(dev, pause, running, () => dev.tap('.alert-button', { text: 'Ok' }, 'confirm ok'),
      () => page.find('button', { text: 'Get Payments' }), 'the confirmed bill');
    counts.confirmed++;
    const total = billTotal(dev);
    await step(dev, pause, running, () => dev.tap('button', { text: 'Get Payments' }, 'get payments'),
      () => page.find('.payment-section-head', { hasText: 'Cash' }), 'the payment panel');
    await step(dev, pause, running, () => dev.tap('.payment-section-head', { hasText: 'Cash' }, 'cash section'),
      () => page.find('input[data-bind="cash"]'), 'the cash field');
    await step(dev, pause, running, () => dev.fill('input[data-bind="cash"]', total, {}, 'type cash'),
      () => page.find('input[data-bind="cash"]')?.get('value') === String(total), 'the cash typed');
    await step(dev, pause, running, () => dev.tap('.form-buttons button', { text: 'Save' }, 'save payment'),
      () => page.find('.alert-header', { text: 'save Pay' }), 'the save question');
    await step(dev, pause, running, () => dev.tap('.alert-button', { text: 'Ok' }, 'save ok'),
      () => page.find('button', { text: 'close' }) && !page.find('.alert-header'), 'the settled bill');
    counts.settled++;
    await step(dev, pause, running, () => dev.tap('button', { text: 'close' }, 'close bill'),
      () => page.find('.new-bill'), 'the bills');
  } catch (e) {
    if (!(e instanceof Stop)) throw e;
  }
}

function pendingQuantity(dev) {
  return dev.page.findAll('.bill-line.pending .bill-line-qty').reduce((sum, q) => sum + Number(q.text), 0);
}

function quantityShown(dev) {
  return dev.page.find('.order-modal input[data-bind="orderQuantity"]')?.get('value');
}

// The bill's total as the panel shows it ("Total: 150.00 /=").
function billTotal(dev) {
  const text = dev.text('.bill-footer .bill-total') || dev.text('.bill-total') || '';
  const m = text.replace(/,/g, '').match(/(\d+(?:\.\d+)?)/);
  if (!m) throw new Error(`${dev.name}: no bill total shown (${text})`);
  return Number(m[1]);
}
