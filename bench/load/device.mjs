// One device of the load: a browser profile (its own device cookie, from its own first visit)
// with one live session over the WebSocket, driven through the controls its page shows. Every
// tap, typed value or ticked box is one event; the time from sending it to the first message
// that comes back is its latency, as a person at the till feels it.
import { request } from 'node:http';
import { WebSocketClient } from './web_socket.mjs';
import { LivePage, componentOf, eventTarget, handlerFor, textOf } from './live_page.mjs';

const DEFAULT_TIMEOUT_MS = 30000;

// What one run of devices measured: latencies by action kind, messages and their wire bytes.
export class Recorder {
  constructor() {
    this.first = [];        // ms from an event to the first message after it
    this.byKind = new Map();  // kind -> first-message latencies
    this.bytesByKind = new Map();  // kind -> bytes of those first messages, in all
    this.messages = 0;
    this.bytes = 0;
    this.unanswered = 0;
    this.failures = new Map();  // what went wrong -> how often
  }
  answered(kind, ms, bytes) {
    this.first.push(ms);
    this.bytesByKind.set(kind, (this.bytesByKind.get(kind) || 0) + bytes);
    let list = this.byKind.get(kind);
    if (!list) this.byKind.set(kind, list = []);
    list.push(ms);
  }
  failed(what) { this.failures.set(what, (this.failures.get(what) || 0) + 1); }
}

// The recorder the devices write to now; the driver swaps it between measured steps.
export const recording = { current: new Recorder() };

function httpRequest({ host, port, path, method = 'GET', headers = {}, body, localAddress }) {
  return new Promise((resolve, reject) => {
    const req = request({ host, port, path, method, headers, localAddress }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString() }));
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

export class Device {
  constructor({ origin, localAddress, width = 1280, name = '' }) {
    const url = new URL(origin);
    this.host = url.hostname;
    this.port = Number(url.port);
    this.localAddress = localAddress;
    this.width = width;
    this.name = name;
    this.page = new LivePage();
    this.url = '/';
    this.cookie = '';
    this.sessionId = '';
    this.waiters = [];
    this.pending = null;       // the event waiting for its first answer: { kind, sentAt }
    this.resyncAsked = false;
    this.onChooseFile = null;  // (command) => body to upload, for a page that asks for a file
  }

  // The first visit gives the profile its device cookie; then the live session opens at `url`.
  async open(url = '/') {
    if (!this.cookie) {
      const res = await httpRequest({ host: this.host, port: this.port, path: '/', localAddress: this.localAddress });
      const set = [].concat(res.headers['set-cookie'] || []).map((c) => c.split(';')[0]);
      if (!set.length) throw new Error('the first visit set no device cookie');
      this.cookie = set.join('; ');
    }
    this.url = url;
    const origin = `http://${this.host}:${this.port}`;
    this.socket = new WebSocketClient({
      host: this.host, port: this.port, path: '/live', localAddress: this.localAddress,
      headers: { Cookie: this.cookie, Origin: origin, 'User-Agent': 'vendrika-load-client' },
      onMessage: (text, bytes, at) => this.receive(text, bytes, at),
      onClose: () => this.closed(),
    });
    await this.socket.ready;
    this.send({ t: 'hello', session: this.sessionId, url, width: this.width });
    this.send({ t: 'bridge-present', present: false });
    await this.waitUntil(() => this.page.root.children.length > 0, 'the first page');
  }

  close() { this.socket?.close(); }

  closed() {
    const waiters = this.waiters;
    this.waiters = [];
    for (const w of waiters) w.reject(new Error(`${this.name}: connection closed while waiting for ${w.what}`));
  }

  send(message) {
    if (!this.socket?.send(JSON.stringify(message))) throw new Error(`${this.name}: not connected`);
  }

  receive(text, bytes, at) {
    const rec = recording.current;
    rec.messages++;
    rec.bytes += bytes;
    if (this.pending) {
      rec.answered(this.pending.kind, at - this.pending.sentAt, bytes);
      this.pending = null;
    }
    // The messages of one turn of the server come as one array.
    const parsed = JSON.parse(text);
    for (const m of Array.isArray(parsed) ? parsed : [parsed]) this.receiveOne(m);
    this.checkWaiters();
  }

  receiveOne(m) {
    switch (m.t) {
      case 'session': this.sessionId = m.id; break;
      case 'html': this.page.setWhole(m.html); this.resyncAsked = false; break;
      case 'patch':
        if (!this.page.applyPatch(m.parts) && !this.resyncAsked) {
          this.resyncAsked = true;
          this.send({ t: 'resync' });
        }
        break;
      case 'cmd': this.command(m); break;
    }
  }

  command(m) {
    switch (m.cmd) {
      case 'push': case 'replace': this.url = m.url; break;
      case 'chooseFile': this.upload(m.url, this.onChooseFile ? this.onChooseFile(m) : ''); break;
      case 'bridge': case 'permission': case 'position':
        // No desktop bridge, and nothing a page may ask the browser for.
        this.send({ t: 'bridge', id: m.id, ok: false, value: 'unavailable' });
        break;
      default: break;  // printing, sounds, focus and scrolling draw nothing the server needs
    }
  }

  upload(path, body) {
    httpRequest({ host: this.host, port: this.port, path, method: 'POST', body, localAddress: this.localAddress,
      headers: { Cookie: this.cookie, 'Content-Type': 'text/csv', 'Content-Length': Buffer.byteLength(body) } })
      .catch((e) => recording.current.failed(`upload: ${e.message}`));
  }

  checkWaiters() {
    if (!this.waiters.length) return;
    this.waiters = this.waiters.filter((w) => {
      let ok = false;
      try { ok = w.test(); } catch (e) { w.reject(e); return false; }
      if (ok) w.resolve();
      return !ok;
    });
  }

  // Resolves when `test()` holds for the page (now or after a message), within `timeoutMs`.
  waitUntil(test, what, timeoutMs = DEFAULT_TIMEOUT_MS) {
    if (test()) return Promise.resolve();
    return new Promise((resolve, reject) => {
      const waiter = { test, what, resolve: () => { clearTimeout(timer); resolve(); },
        reject: (e) => { clearTimeout(timer); reject(e); } };
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== waiter);
        reject(new Error(`${this.name}: timed out waiting for ${what} on ${this.url}`));
      }, timeoutMs);
      this.waiters.push(waiter);
    });
  }

  waitFor(selector, options = {}, timeoutMs) {
    return this.waitUntil(() => this.page.find(selector, options), describe(selector, options), timeoutMs);
  }

  waitGone(selector, options = {}, timeoutMs) {
    return this.waitUntil(() => !this.page.find(selector, options), `${describe(selector, options)} to go`, timeoutMs);
  }

  element(selector, options) {
    const el = this.page.find(selector, options);
    if (!el) throw new Error(`${this.name}: no ${describe(selector, options)} on ${this.url}`);
    return el;
  }

  // Sends one event of kind `kind`; its latency is measured to the first message back (unless
  // it is the second event of one gesture).
  event(kind, message, measured = true) {
    if (!measured) return this.send({ t: 'event', ...message });
    if (this.pending) {
      // The last one had no answer before this one: it changed nothing the page shows.
      recording.current.unanswered++;
    }
    this.pending = { kind, sentAt: performance.now() };
    this.send({ t: 'event', ...message });
  }

  // A tap on the element the selector finds, taken by it or the nearest ancestor with a click
  // handler, as the client's delegation does.
  tap(selector, options = {}, kind = selector) {
    this.tapElement(this.element(selector, options), kind, describe(selector, options));
  }

  tapElement(el, kind, what = el.tag) {
    const target = eventTarget(el, 'click');
    if (!target) throw new Error(`${this.name}: ${what} takes no tap`);
    this.event(kind, eventFields(target, handlerFor(target, 'click')));
  }

  // Submits the form the element is in (a press on its submit button).
  submit(selector, options = {}, kind = selector) {
    const target = eventTarget(this.element(selector, options), 'submit');
    if (!target) throw new Error(`${this.name}: ${describe(selector, options)} is in no form`);
    this.event(kind, eventFields(target, handlerFor(target, 'submit')));
  }

  // Types `value` into a field: its input handler and its binding get it, as the client sends
  // them for one input event.
  fill(selector, value, options = {}, kind = selector) {
    const el = this.element(selector, options);
    const input = handlerFor(el, 'input');
    if (!input && !el.has('data-bind')) throw new Error(`${this.name}: ${describe(selector, options)} takes no typing`);
    if (input) this.event(kind, { ...eventFields(el, input), value: String(value) });
    if (el.has('data-bind')) {
      this.event(kind, { c: componentOf(el), h: 'bind:' + el.get('data-bind'), value: String(value), checked: false }, !input);
    }
  }

  // Ticks a box (or picks a radio button): its change handler and its binding.
  check(selector, options = {}, kind = selector) {
    const el = this.element(selector, options);
    const change = handlerFor(el, 'change');
    if (!change && !el.has('data-bind')) throw new Error(`${this.name}: ${describe(selector, options)} takes no tick`);
    if (change) this.event(kind, { ...eventFields(el, change), value: el.get('value') ?? 'on', checked: true });
    if (el.has('data-bind')) {
      this.event(kind, { c: componentOf(el), h: 'bind:' + el.get('data-bind'), value: 'true', checked: true }, !change);
    }
  }

  get connected() { return !!this.socket?.open; }

  // Moves to another address of the app, as a link of the page does.
  nav(url) {
    this.url = url;
    this.send({ t: 'nav', url });
  }

  text(selector, options) { const el = this.page.find(selector, options); return el ? textOf(el) : null; }
}

function eventFields(el, handler) {
  return { c: componentOf(el), h: handler, arg: el.get('data-arg') ?? '', value: el.get('value') ?? '', checked: el.has('checked') };
}

function describe(selector, { hasText, text } = {}) {
  return selector + (hasText !== undefined ? `:has-text("${hasText}")` : '') + (text !== undefined ? `:text("${text}")` : '');
}
