// Printing in Chromium: an invoice and a receipt through the print dialog (read back from the
// page's print frame), a captain order to a network receipt printer (a fake one listening on
// loopback) whose ticket lines arrive as ESC/POS bytes and are then marked printed, and a receipt
// of eleven million shillings laid out on 58 and 80 mm paper.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { confirmedBill, payInCash, registerWithStore, silencePrintDialog, uploadItems, withServerAndBrowser } from './support.mjs';

// The fake printer listens on loopback, which a server reaches only when told to.
const env = withServerAndBrowser(['--printer-networks', '127.0.0.1/32']);

// A receipt printer on loopback: collects what each connection sends.
async function fakePrinter() {
  const tickets = [];
  const server = net.createServer((socket) => {
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('end', () => tickets.push(Buffer.concat(chunks)));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { port: server.address().port, tickets, close: () => server.close() };
}

// The printable text of ESC/POS bytes: commands dropped, one entry per printed line.
function ticketLines(bytes) {
  const text = [];
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i];
    if (b === 0x1b) { i += bytes[i + 1] === 0x40 ? 1 : 2; continue; }     // ESC @ / ESC x n
    if (b === 0x1d) {
      if (bytes[i + 1] === 0x28) { i += 4 + bytes[i + 3] + 256 * bytes[i + 4]; continue; }  // GS ( k
      i += bytes[i + 1] === 0x56 && (bytes[i + 2] === 65 || bytes[i + 2] === 66) ? 3 : 2;  // GS V m [n]
      continue;
    }
    text.push(String.fromCharCode(b));
  }
  return text.join('').split('\n').map((l) => l.trimEnd());
}

async function printFrame(page, marker) {
  const handle = await page.waitForFunction((m) => {
    const doc = document.querySelector('iframe.print-frame')?.contentDocument;
    return doc && doc.body && doc.body.innerHTML.includes(m) ? doc.documentElement.outerHTML : null;
  }, marker, { timeout: 20000 });
  return handle.jsonValue();
}

test('an invoice and a receipt through the print dialog, a captain order to a network printer', async () => {
  const printer = await fakePrinter();
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  // Headless Chromium has no print dialog to wait for; count the calls instead.
  await page.addInitScript(() => {
    window.__prints = 0;
    const count = () => { window.__prints++; };
    new MutationObserver(() => {
      const frame = document.querySelector('iframe.print-frame');
      if (frame && frame.contentWindow && !frame.contentWindow.__counted) {
        frame.contentWindow.__counted = true;
        frame.contentWindow.print = count;
      }
    }).observe(document, { childList: true, subtree: true });
  });
  await registerWithStore(page, env.server.origin, 'wanjiru@duka.ke', 'Mama Mboga <Shop>', 'mama_mboga');

  const csv = 'name,markedPrice,trackStock,type,startingStock,buyingPrice\r\nChapati,2.2,FALSE,on demand,,1\r\nChai <b>,50,FALSE,on demand,,20\r\n';
  await uploadItems(page, 'Kitchen', csv, 2);

  // A bill of 3 chapati (3 × 2.2) and a chai, table 4.
  await page.goto(env.server.origin + '/sale');
  await page.click('.new-bill');
  await page.waitForSelector('text= Quick Access ');
  for (const [name, count] of [['Chapati', 3], ['Chai', 1]]) {
    await page.click(`.item-thumbnail:has-text("${name}")`);
    await page.fill('.order-modal input[data-bind="orderQuantity"]', String(count));
    await page.click('.order-modal button:text("Okay")');
    await page.waitForSelector('.order-modal', { state: 'detached' });
  }
  await page.click('button:text("Confirm")');
  await page.click('.alert-button:text("Ok")');
  await page.waitForSelector('button:text("Print Invoice")', { timeout: 20000 });

  // The invoice through the print dialog.
  await page.click('button:text("Print Invoice")');
  const invoice = await printFrame(page, 'INVOICE');
  assert.match(invoice, /<title>Print<\/title>/);
  assert.match(invoice, /MAMA MBOGA &lt;SHOP&gt;/, 'the store name is escaped, in capitals');
  assert.match(invoice, /\|  INVOICE  \|/);
  assert.match(invoice, /Chai &lt;b&gt;/, 'item names are escaped');
  assert.match(invoice, /6\.60/, 'line amounts in two decimals');
  assert.match(invoice, /56\.60/);
  assert.match(invoice, /Payment Options/);
  assert.equal(await page.locator('iframe.print-frame').count(), 1);
  await page.waitForFunction(() => window.__prints >= 1, null, { timeout: 20000 });

  // Settled with cash, then the receipt; it replaces the invoice's frame.
  await payInCash(page, '56.60');
  await page.waitForSelector('button:text(" Print receipt ")', { timeout: 20000 });
  await page.click('button:text(" Print receipt ")');
  const receipt = await printFrame(page, 'RECEIPT');
  assert.match(receipt, /Transactions/);
  assert.match(receipt, /cash, /);
  assert.doesNotMatch(receipt, /Payment Options/);
  assert.equal(await page.locator('iframe.print-frame').count(), 1, 'one print frame at a time');
  await page.click('button:text(" close ")');

  // This device prints to a network receipt printer on 58 mm paper.
  await page.goto(env.server.origin + '/settings/printer-settings');
  await page.selectOption('select[data-bind="printerType"]', 'netPos');
  await page.fill('input.network-printer', `127.0.0.1:${printer.port}`);
  await page.press('input.network-printer', 'Enter');
  await page.locator('input.network-printer').blur();
  await page.selectOption('select[data-bind="paperWidth"]', '32');
  await page.click('button:text("test print")');
  await page.waitForSelector(`.toast:has-text("Success 127.0.0.1:${printer.port}")`, { timeout: 20000 });
  assert.ok(ticketLines(printer.tickets[0]).some((l) => l.includes('TEST PRINT')));

  // A captain order of a new bill goes to that printer; its lines are then marked printed.
  await confirmedBill(page, env.server.origin, 'Chai', 2);
  await page.click('button:text(" Print CO ")');
  await page.check('.captain-order-dialog input[aria-label="print"]');
  await page.click('.captain-order-dialog button:text(" Print ")');
  await page.waitForSelector('.alert:has-text("Captain Order can only be printed once per item")');
  await page.click('.alert-button:text("okay")');
  const deadline = Date.now() + 20000;
  while (printer.tickets.length < 2 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  const ticket = ticketLines(printer.tickets[1]);
  assert.ok(ticket.includes('|  CAPTAIN ORDER  |'), ticket.join('\n'));
  assert.ok(ticket.some((l) => /^2 X Chai <b>/.test(l)), ticket.join('\n'));
  const table = ticket.filter((l) => /^(QTY X Item|\d+ X )/.test(l));
  assert.ok(table.length >= 2 && table.every((l) => l.length <= 32), `the item table fits 58 mm paper:\n${table.join('\n')}`);
  await page.waitForSelector('.captain-order-dialog', { state: 'detached', timeout: 20000 });
  await page.click('button:text(" Print CO ")');
  await page.waitForSelector('.captain-order-dialog .printed:has-text("Chai")', { timeout: 20000 });

  assert.deepEqual(errors, []);
  printer.close();
  await context.close();
});

// The printed document as the print frame holds it, laid out on paper of `widthMm` printable
// width: whether the page runs off the paper, and each figure with the lines it takes.
async function layOut(browser, origin, html, widthMm) {
  const page = await browser.newPage({ viewport: { width: Math.round((widthMm * 96) / 25.4), height: 800 } });
  await page.goto(origin + '/print.css');  // the document's style sheet is read from the server
  await page.setContent(html, { waitUntil: 'load' });
  const layout = await page.evaluate(() => ({
    overflow: document.documentElement.scrollWidth - document.documentElement.clientWidth,
    figures: [...document.querySelectorAll('.figure')].map((el) => {
      const range = document.createRange();
      range.selectNodeContents(el);
      return { text: el.textContent, lines: range.getClientRects().length };
    }),
  }));
  await page.close();
  return layout;
}

test('a receipt of eleven million shillings prints whole on 58 and 80 mm paper', async () => {
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await silencePrintDialog(page);
  await registerWithStore(page, env.server.origin, 'achieng@duka.ke', 'Harusi Cakes', 'harusi_cakes');
  const csv = 'name,markedPrice,trackStock,type,startingStock,buyingPrice\r\nHarusi cake,11250000,FALSE,on demand,,1\r\n';
  await uploadItems(page, 'Cakes', csv, 1);

  await confirmedBill(page, env.server.origin, 'Harusi cake', 1);
  await payInCash(page, '11250000');
  await page.waitForSelector('button:text(" Print receipt ")', { timeout: 20000 });
  await page.click('button:text(" Print receipt ")');
  const receipt = await printFrame(page, 'RECEIPT');
  assert.match(receipt, /ksh\.11,250,000\.00/);

  for (const widthMm of [48, 72]) {
    const layout = await layOut(env.browser, env.server.origin, receipt, widthMm);
    assert.ok(layout.overflow <= 0, `nothing runs off ${widthMm} mm: ${layout.overflow}px over`);
    const amounts = layout.figures.filter((f) => f.text === '11,250,000.00');
    assert.equal(amounts.length, 2, `the line and the total: ${JSON.stringify(layout.figures)}`);
    for (const figure of layout.figures) assert.equal(figure.lines, 1, `${figure.text} on one line at ${widthMm} mm`);
  }
  await context.close();
});
