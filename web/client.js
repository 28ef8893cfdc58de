// The thin live-view client: the server renders every page; this script sends what the user
// does, applies the HTML it gets back, and runs the server's commands.
import { Idiomorph } from './vendor/idiomorph.esm.js';

// The live connection's message kinds and keys, as ui/runtime/wire.h names them.
const WIRE = {
  hello: 'hello', event: 'event', nav: 'nav', activity: 'activity', width: 'width',
  bridgeAnswer: 'bridge', bridgePresent: 'bridge-present', resync: 'resync',
  session: 'session', page: 'html', patch: 'patch', command: 'cmd',
};
const KEY = {
  type: 't', component: 'c', rowKey: 'k', handler: 'h', html: 'html', parts: 'parts', command: 'cmd',
  removed: 'rm', inserted: 'ins', after: 'after', before: 'before', keep: 'data-keep', keepTo: 'data-keep-to',
};

const root = document.querySelector('app-root');
// The session lives as long as this page: a reconnect resumes it, a reload starts a new one.
let sessionId = '';
let socket = null;
let retryDelay = 500;
let queue = [];

function send(message) {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
  else if (message[KEY.type] !== WIRE.activity) queue.push(message);
}

function connect() {
  const scheme = location.protocol === 'https:' ? 'wss' : 'ws';
  socket = new WebSocket(`${scheme}://${location.host}/live`);
  socket.onopen = () => {
    retryDelay = 500;
    document.documentElement.classList.remove('offline');
    socket.send(JSON.stringify({
      [KEY.type]: WIRE.hello,
      session: sessionId,
      url: location.pathname + location.search,
      width: window.innerWidth,
    }));
    socket.send(JSON.stringify({ [KEY.type]: WIRE.bridgePresent, present: !!window.__VENDRIKA__ }));
    const pending = queue;
    queue = [];
    pending.forEach(send);
  };
  // The messages of one turn of the server come as one array.
  socket.onmessage = (e) => {
    const message = JSON.parse(e.data);
    for (const one of Array.isArray(message) ? message : [message]) receive(one);
  };
  socket.onclose = () => {
    document.documentElement.classList.add('offline');
    setTimeout(connect, retryDelay);
    retryDelay = Math.min(retryDelay * 2, 5000);
  };
}

function isTextField(el) {
  return !!el && (el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' ||
    (el.tagName === 'INPUT' && !['button', 'submit', 'checkbox', 'radio'].includes(el.type)));
}

// The element a part of a patch replaces: a component's element, or one keyed row of it.
function partTarget(part) {
  const owner = document.querySelector(`[data-c="${CSS.escape(part[KEY.component])}"]`);
  const key = part[KEY.rowKey];
  if (!owner || key === undefined) return owner;
  for (const row of owner.querySelectorAll(`[data-k="${CSS.escape(key)}"]`)) {
    if (row.parentElement.closest('[data-c]') === owner) return row;
  }
  return null;
}

// The element of a fragment id: "root/page" for a component, "root/page#key" for a row.
function fragmentElement(id) {
  const hash = id.indexOf('#');
  if (hash < 0) return partTarget({ [KEY.component]: id });
  return partTarget({ [KEY.component]: id.slice(0, hash), [KEY.rowKey]: id.slice(hash + 1) });
}

// The elements a stub stands for: one the page holds, or a run of siblings from one to another.
function heldElements(stub) {
  const first = fragmentElement(stub.getAttribute(KEY.keep));
  if (!first || !stub.hasAttribute(KEY.keepTo)) return first ? [first] : null;
  const last = fragmentElement(stub.getAttribute(KEY.keepTo));
  const run = [];
  for (let el = first; el; el = el.nextElementSibling) {
    run.push(el);
    if (el === last) return run;
  }
  return null;
}

// The new content of a part: its html, with each stub replaced by copies of the elements the
// page holds (the morph then finds them unchanged and leaves the originals be). Null when a
// stub's element is missing.
function partContent(html) {
  if (!html.includes(KEY.keep)) return html;
  const template = document.createElement('template');
  template.innerHTML = html;
  for (const stub of template.content.querySelectorAll(`template[${KEY.keep}]`)) {
    const held = heldElements(stub);
    if (!held) return null;
    stub.replaceWith(...held.map((el) => el.cloneNode(true)));
  }
  return template.content.firstElementChild;
}

// A part that removes and inserts rows of a list; false when an element it names is missing.
function applyListChange(part) {
  for (const id of part[KEY.removed] ?? []) {
    const row = fragmentElement(id);
    if (!row) return false;
    row.remove();
  }
  for (const row of part[KEY.inserted] ?? []) {
    const after = row[KEY.after];
    const anchor = fragmentElement(after ?? row[KEY.before]);
    const content = anchor && partContent(row[KEY.html]);
    if (!content) return false;
    const element = typeof content === 'string'
      ? Object.assign(document.createElement('template'), { innerHTML: content }).content.firstElementChild
      : content;
    if (after !== undefined) anchor.after(element);
    else anchor.before(element);
  }
  return true;
}

// One part of a patch; false when the page lacks what it names.
function applyPart(part, keepValue) {
  if (part[KEY.html] === undefined) return applyListChange(part);
  const target = partTarget(part);
  const content = target && partContent(part[KEY.html]);
  if (!content) return false;
  Idiomorph.morph(target, content, morphOptions('outerHTML', keepValue));
  return true;
}

// One request for the whole page until it arrives.
let resyncAsked = false;

function receive(message) {
  // Keep what the user is typing: the focused field's value is theirs until they leave it.
  const keepValue = isTextField(document.activeElement);
  switch (message[KEY.type]) {
    case WIRE.session:
      sessionId = message.id;
      break;
    case WIRE.page:
      resyncAsked = false;
      Idiomorph.morph(root, message[KEY.html], morphOptions('innerHTML', keepValue));
      break;
    case WIRE.patch:
      for (const part of message[KEY.parts]) {
        if (!applyPart(part, keepValue)) {
          if (!resyncAsked) send({ [KEY.type]: WIRE.resync });
          resyncAsked = true;
          return;
        }
      }
      break;
    case WIRE.command:
      runCommand(message);
      break;
  }
  watchVisibility();
  mountIslands();
  mountCroppers();
  mountCharts();
}

// ---- islands ---------------------------------------------------------------------------

// An island is an element the server renders once and the browser then owns (a rich-text
// editor): the morph leaves it and its content alone for as long as its data-island-key stays.
function morphOptions(morphStyle, keepValue) {
  return { morphStyle, ignoreActiveValue: keepValue, callbacks: { beforeNodeMorphed: keepIsland } };
}

function keepIsland(oldNode, newNode) {
  if (oldNode.nodeType !== Node.ELEMENT_NODE || !oldNode.hasAttribute('data-island')) return true;
  return !(newNode.nodeType === Node.ELEMENT_NODE &&
           newNode.getAttribute('data-island-key') === oldNode.getAttribute('data-island-key'));
}

// The rich-text editor's library is loaded the first time a page shows one.
let richTextLibrary = null;
function loadRichText() {
  if (!richTextLibrary) {
    richTextLibrary = new Promise((resolve, reject) => {
      const style = document.createElement('link');
      style.rel = 'stylesheet';
      style.href = 'vendor/quill.snow.css';
      document.head.appendChild(style);
      const script = document.createElement('script');
      script.src = 'vendor/quill.js';
      script.onload = () => resolve(window.Quill);
      script.onerror = () => { richTextLibrary = null; reject(new Error('editor not loaded')); };
      document.head.appendChild(script);
    });
  }
  return richTextLibrary;
}

const richTextEditors = new Map();  // island key -> editor

async function mountIslands() {
  for (const el of root.querySelectorAll('[data-island="richtext"]:not([data-island-ready])')) {
    el.setAttribute('data-island-ready', '');
    let Quill;
    try {
      Quill = await loadRichText();
    } catch (error) {
      el.removeAttribute('data-island-ready');
      continue;
    }
    const host = document.createElement('div');
    el.appendChild(host);
    const imageHandler = handlerFor(el, 'image');
    const editor = new Quill(host, {
      theme: 'snow',
      placeholder: el.getAttribute('data-placeholder') || '',
      modules: {
        toolbar: {
          container: [['bold', 'italic'], [{ header: [1, 2, 3, 4, 5, 6, false] }], ['link', 'image'],
                      [{ color: [] }, { background: [] }]],
          // Pictures are stored by the server like every other picture, never inlined.
          handlers: { image: () => { if (imageHandler) sendEvent(el, imageHandler); } },
        },
      },
    });
    editor.clipboard.dangerouslyPasteHTML(el.getAttribute('data-value') || '', 'silent');
    const key = el.getAttribute('data-island-key');
    richTextEditors.set(key, editor);
    let timer = null;
    editor.on('text-change', () => {
      clearTimeout(timer);
      timer = setTimeout(() => send({
        [KEY.type]: WIRE.event, [KEY.component]: componentOf(el), [KEY.handler]: 'bind:' + el.getAttribute('data-bind'),
        value: editor.getLength() > 1 ? editor.root.innerHTML : '',
      }), 300);
    });
  }
  for (const [key, editor] of richTextEditors) {
    if (!document.body.contains(editor.root)) richTextEditors.delete(key);
  }
}

// Croppers: a picture framed by the user with a square box. The picture stays on the server; an
// element that names the cropper's island (data-crop-of) sends the box, in the shown picture's
// pixels, as its value.
let cropperLibrary = null;
function loadCropper() {
  if (!cropperLibrary) {
    cropperLibrary = new Promise((resolve, reject) => {
      const style = document.createElement('link');
      style.rel = 'stylesheet';
      style.href = 'vendor/cropper.css';
      document.head.appendChild(style);
      const script = document.createElement('script');
      script.src = 'vendor/cropper.js';
      script.onload = () => resolve(window.Cropper);
      script.onerror = () => { cropperLibrary = null; reject(new Error('cropper not loaded')); };
      document.head.appendChild(script);
    });
  }
  return cropperLibrary;
}

const croppers = new Map();  // island key -> cropper

async function mountCroppers() {
  for (const el of root.querySelectorAll('[data-island="cropper"]:not([data-island-ready])')) {
    el.setAttribute('data-island-ready', '');
    let Cropper;
    try {
      Cropper = await loadCropper();
    } catch (error) {
      el.removeAttribute('data-island-ready');
      continue;
    }
    const image = el.querySelector('img');
    if (!image) continue;
    croppers.set(el.getAttribute('data-island-key'), new Cropper(image, {
      aspectRatio: 1, viewMode: 1, autoCropArea: 0.9, background: false, rotatable: false, zoomable: false,
    }));
  }
  for (const [key, cropper] of croppers) {
    if (!document.body.contains(cropper.element)) {
      cropper.destroy();
      croppers.delete(key);
    }
  }
}

function cropBoxOf(element) {
  const cropper = croppers.get(element.getAttribute('data-crop-of'));
  if (!cropper) return '';
  const { x, y, width, height } = cropper.getData(true);
  return JSON.stringify({ x, y, width, height });
}

// Charts: the dashboard's bar chart, drawn by Chart.js from the data the server rendered into
// the island (data-chart). New data comes with a new island key, so the morph replaces the
// element and the chart is drawn afresh; the old one is destroyed with its element.
let chartLibrary = null;
function loadCharts() {
  if (!chartLibrary) {
    chartLibrary = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = 'vendor/chart.js';
      script.onload = () => resolve(window.Chart);
      script.onerror = () => { chartLibrary = null; reject(new Error('charts not loaded')); };
      document.head.appendChild(script);
    });
  }
  return chartLibrary;
}

const charts = new Map();  // canvas -> chart

async function mountCharts() {
  for (const el of root.querySelectorAll('[data-island="chart"]:not([data-island-ready])')) {
    el.setAttribute('data-island-ready', '');
    let Chart;
    try {
      Chart = await loadCharts();
    } catch (error) {
      el.removeAttribute('data-island-ready');
      continue;
    }
    const canvas = el.querySelector('canvas');
    if (!canvas) continue;
    // The morph may have kept the element and its canvas for the new data: the old chart goes.
    charts.get(canvas)?.destroy();
    const data = JSON.parse(el.getAttribute('data-chart') || '{}');
    const datasets = data.datasets || [];
    const chart = new Chart(canvas, {
      type: 'bar',
      data: { labels: data.labels || [], datasets: datasets.map((d) => ({ label: d.label, data: d.data, backgroundColor: d.backgroundColor })) },
      options: {
        responsive: true,
        maintainAspectRatio: false,
        animation: false,
        interaction: { mode: 'nearest', intersect: true },
        scales: { x: { stacked: !!data.stacked }, y: { stacked: !!data.stacked, beginAtZero: true } },
        plugins: {
          legend: { display: false },
          title: { display: true, text: data.title || '' },
          tooltip: {
            callbacks: {
              title: (items) => items.length ? items[0].label : '',
              label: (item) => {
                const series = datasets[item.datasetIndex] || {};
                const count = (series.counts || [])[item.dataIndex] ?? 0;
                return `${series.label} (${count}) : ksh. ${item.formattedValue}`;
              },
              footer: (items) => {
                const day = items.length ? (data.footers || [])[items[0].dataIndex] : null;
                return day ? `...Total(${day.count}): Ksh ${day.value}` : '';
              },
            },
          },
        },
      },
    });
    charts.set(canvas, chart);
    el.setAttribute('data-chart-drawn', String(datasets.length));
  }
  for (const [canvas, chart] of charts) {
    if (!document.body.contains(canvas)) {
      chart.destroy();
      charts.delete(canvas);
    }
  }
}

// A picture the server stored for an editor: placed where the cursor is.
function insertPicture(m) {
  const editor = richTextEditors.get(m.island);
  if (editor) {
    const at = editor.getSelection(true)?.index ?? editor.getLength();
    editor.insertEmbed(at, 'image', m.url, 'user');
  }
  send({ [KEY.type]: WIRE.bridgeAnswer, id: m.id, ok: !!editor, value: null });
}

// Elements with a "visible:handler" in data-on (endless-scroll triggers) send their event when
// they come into view; once for each data-arg, so a trigger that stays in view after the page
// grew (a new data-arg) asks again, and one that did not change stays quiet.
const firedFor = new WeakMap();
const visibility = 'IntersectionObserver' in window ? new IntersectionObserver((entries) => {
  for (const entry of entries) {
    const el = entry.target;
    const handler = handlerFor(el, 'visible');
    const arg = el.getAttribute('data-arg') || '';
    if (!entry.isIntersecting || !handler || firedFor.get(el) === arg) continue;
    firedFor.set(el, arg);
    sendEvent(el, handler);
  }
}) : null;

function watchVisibility() {
  if (!visibility) return;
  for (const el of root.querySelectorAll('[data-on*="visible:"]')) {
    if (firedFor.has(el) && firedFor.get(el) !== (el.getAttribute('data-arg') || '')) {
      // Grown since it fired while in view: look again.
      visibility.unobserve(el);
      firedFor.delete(el);
    }
    visibility.observe(el);
  }
}

// ---- server commands -------------------------------------------------------------------

function easeInOutQuad(t, b, c, d) {
  t /= d / 2;
  if (t < 1) return (c / 2) * t * t + b;
  t--;
  return (-c / 2) * (t * (t - 2) - 1) + b;
}

function scrollToTop(element, duration) {
  const start = element.scrollTop;
  const began = performance.now();
  const step = (now) => {
    const elapsed = Math.min(now - began, duration);
    element.scrollTop = easeInOutQuad(elapsed, start, -start, duration);
    if (elapsed < duration) requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
}

// Prints an HTML fragment through the system print dialog: one hidden frame, replaced on each
// print (at most one exists), holding a document titled `title` with the print style sheet and
// the fragment in a block without margins. The dialog opens once the frame's pictures (the
// invoice's payment QR code) have loaded. The frame stays until the next print.
function printHtml(html, title) {
  document.querySelector('iframe.print-frame')?.remove();
  const frame = document.createElement('iframe');
  frame.className = 'print-frame';
  frame.setAttribute('aria-hidden', 'true');
  frame.style.cssText = 'position:absolute;top:0;left:0;width:0;height:0;border:0;z-index:-1';
  document.body.appendChild(frame);
  const win = frame.contentWindow;
  const doc = frame.contentDocument || win?.document;
  if (!win) throw new Error('Cannot find window.');
  if (!doc) throw new Error('Cannot find document.');
  doc.open();
  doc.write(`<html><head><title></title><link rel="stylesheet" href="/print.css"></head>` +
            `<body><div style="margin:0;padding:0">${html}</div></body></html>`);
  doc.close();
  doc.title = title || 'Print';
  const pictures = [...doc.images].filter((img) => !img.complete);
  const loaded = Promise.all(pictures.map((img) => new Promise((done) => { img.onload = img.onerror = done; })));
  const stylesLoaded = new Promise((done) => {
    const link = doc.querySelector('link');
    if (!link || link.sheet) done(); else { link.onload = link.onerror = done; setTimeout(done, 1000); }
  });
  Promise.all([loaded, stylesLoaded]).then(() => {
    win.focus();
    win.print();
  });
}

async function callBridge(message) {
  try {
    const value = await window.__VENDRIKA__.invoke(message.name, message.args || {});
    send({ [KEY.type]: WIRE.bridgeAnswer, id: message.id, ok: true, value: value ?? null });
  } catch (error) {
    send({ [KEY.type]: WIRE.bridgeAnswer, id: message.id, ok: false, value: String(error) });
  }
}

async function answerPermission(m) {
  try {
    const status = await navigator.permissions.query({ name: m.name });
    send({ [KEY.type]: WIRE.bridgeAnswer, id: m.id, ok: true, value: status.state });
  } catch (error) {
    // Browsers that cannot tell leave the decision to the moment of use.
    send({ [KEY.type]: WIRE.bridgeAnswer, id: m.id, ok: true, value: 'prompt' });
  }
}

// The device's position, for the store's location. A page that may not ask (no permission, an
// insecure origin, no fix) answers not ok, and the server offers to type it instead.
function answerPosition(m) {
  const refuse = (why) => send({ [KEY.type]: WIRE.bridgeAnswer, id: m.id, ok: false, value: String(why) });
  if (!window.isSecureContext || !navigator.geolocation) return refuse('unavailable');
  navigator.geolocation.getCurrentPosition(
    (p) => send({
      [KEY.type]: WIRE.bridgeAnswer, id: m.id, ok: true,
      value: { accuracy: p.coords.accuracy, latitude: p.coords.latitude, longitude: p.coords.longitude },
    }),
    (error) => refuse(error.message || 'refused'),
    { enableHighAccuracy: true, timeout: 30000, maximumAge: 60000 });
}

function chooseFile(m) {
  const input = document.createElement('input');
  input.type = 'file';
  input.accept = m.accept || '';
  if (m.capture) input.setAttribute('capture', 'environment');
  input.style.display = 'none';
  input.onchange = async () => {
    const file = input.files[0];
    input.remove();
    if (file) await fetch(m.url, { method: 'POST', body: file, headers: { 'Content-Type': file.type || 'application/octet-stream' } });
    else cancelled();
  };
  // A chooser closed without a file sends an empty one, so the page can end what it started.
  const cancelled = () => {
    input.remove();
    fetch(m.url, { method: 'POST', body: '' }).catch(() => {});
  };
  input.addEventListener('cancel', cancelled);
  document.body.appendChild(input);
  input.click();
}

function runCommand(m) {
  switch (m[KEY.command]) {
    case 'push': history.pushState(null, '', m.url); break;
    case 'replace': history.replaceState(null, '', m.url); break;
    case 'back': history.back(); break;
    case 'reload': location.reload(); break;
    case 'focus': setTimeout(() => document.querySelector(m.selector)?.focus(), 0); break;
    case 'scrollTop': {
      const el = document.querySelector(m.selector);
      if (el) scrollToTop(el, m.duration);
      break;
    }
    case 'print': printHtml(m.html, m.title); break;
    case 'download': {
      const a = document.createElement('a');
      a.href = m.url;
      a.download = m.name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      break;
    }
    case 'sound': new Audio(m.url).play().catch(() => {}); break;
    case 'bridge': callBridge(m); break;
    case 'permission': answerPermission(m); break;
    case 'position': answerPosition(m); break;
    case 'insertPicture': insertPicture(m); break;
    case 'chooseFile': chooseFile(m); break;
    default: console.warn('unknown command', m[KEY.command]);
  }
}

// ---- events ----------------------------------------------------------------------------

function handlerFor(element, type) {
  const spec = element.getAttribute('data-on');
  if (!spec) return null;
  for (const pair of spec.split(' ')) {
    const [event, handler] = pair.split(':');
    if (event === type) return handler;
  }
  return null;
}

function componentOf(element) {
  return element.closest('[data-c]')?.getAttribute('data-c') || '';
}

function sendEvent(element, handler, extra = {}) {
  send({
    [KEY.type]: WIRE.event,
    [KEY.component]: componentOf(element),
    [KEY.handler]: handler,
    arg: element.getAttribute('data-arg') || '',
    value: element.hasAttribute('data-crop-of') ? cropBoxOf(element)
      : 'value' in element ? String(element.value ?? '') : '',
    checked: !!element.checked,
    ...extra,
  });
}

function delegate(type, extra = () => ({})) {
  document.addEventListener(type, (e) => {
    for (let el = e.target; el && el !== document; el = el.parentElement) {
      if (!(el instanceof Element)) continue;
      const handler = handlerFor(el, type);
      if (handler) {
        if (type === 'submit' || (type === 'click' && el.tagName === 'A')) e.preventDefault();
        sendEvent(el, handler, extra(e));
        if (type === 'click' && !el.hasAttribute('data-bubble')) e.stopPropagation();
        return;
      }
    }
  }, true);
}

['click', 'change', 'input', 'submit', 'focusin', 'focusout', 'dblclick', 'contextmenu'].forEach((t) => delegate(t));
delegate('keyup', (e) => ({ key: e.key }));

// Bound inputs: every new value goes to the server, after the element's debounce.
const debounceTimers = new WeakMap();
function sendBinding(el) {
  send({
    [KEY.type]: WIRE.event, [KEY.component]: componentOf(el), [KEY.handler]: 'bind:' + el.getAttribute('data-bind'),
    value: el.type === 'checkbox' ? String(el.checked) : String(el.value ?? ''), checked: !!el.checked,
  });
}
document.addEventListener('input', (e) => {
  const el = e.target.closest?.('[data-bind]');
  if (!el || el.hasAttribute('data-island')) return;  // an island sends its own value
  const delay = Number(el.getAttribute('data-debounce') || 0);
  clearTimeout(debounceTimers.get(el));
  if (delay > 0) debounceTimers.set(el, setTimeout(() => sendBinding(el), delay));
  else sendBinding(el);
});
document.addEventListener('change', (e) => {
  const el = e.target.closest?.('[data-bind]');
  if (el && (el.tagName === 'SELECT' || el.type === 'checkbox' || el.type === 'radio')) sendBinding(el);
});

// ---- key filters -----------------------------------------------------------------------

// numbersOnly: digits and "." when the field holds text, only digits when it is empty; no
// second "."; no more than `decimals` digits after the ".".
function numbersOnly(key, text, decimals) {
  const allowed = text ? '0123456789.' : '0123456789';
  if (!allowed.includes(key)) return false;
  if (key === '.' && text.includes('.')) return false;
  if (decimals !== undefined) {
    const dot = text.indexOf('.');
    if (dot >= 0 && text.length - dot - 1 >= decimals) return false;
  }
  return true;
}

document.addEventListener('keydown', (e) => {
  const el = e.target;
  const filter = el.getAttribute?.('data-keys');
  if (!filter || e.ctrlKey || e.metaKey || e.altKey || e.key.length !== 1) return;
  let ok = true;
  if (filter === 'digits') ok = /^[0-9]$/.test(e.key);
  else if (filter === 'handle') ok = /^[A-Za-z0-9_]$/.test(e.key);
  else if (filter.startsWith('decimal')) {
    const n = filter.split(':')[1];
    ok = numbersOnly(e.key, el.value || '', n === undefined ? undefined : Number(n));
  }
  if (!ok) {
    e.preventDefault();
    // A field may want to say which key it refused.
    const refused = handlerFor(el, 'refused');
    if (refused) sendEvent(el, refused, { key: e.key });
  }
}, true);

// ---- navigation ------------------------------------------------------------------------

document.addEventListener('click', (e) => {
  const a = e.target.closest?.('a[href]');
  if (!a || a.target || a.hasAttribute('download') || e.ctrlKey || e.metaKey || e.shiftKey) return;
  const url = new URL(a.href, location.href);
  if (url.origin !== location.origin || handlerFor(a, 'click')) return;
  e.preventDefault();
  history.pushState(null, '', url.pathname + url.search);
  send({ [KEY.type]: WIRE.nav, url: url.pathname + url.search });
});
window.addEventListener('popstate', () => send({ [KEY.type]: WIRE.nav, url: location.pathname + location.search }));

// ---- activity and window width ---------------------------------------------------------

function throttle(fn, ms) {
  let last = 0;
  let timer = null;
  return (...args) => {
    const now = Date.now();
    if (now - last >= ms) {
      last = now;
      fn(...args);
    } else if (!timer) {
      timer = setTimeout(() => { timer = null; last = Date.now(); fn(...args); }, ms - (now - last));
    }
  };
}
const activity = throttle((kind) => send({ [KEY.type]: WIRE.activity, kind }), 1000);
window.addEventListener('mousemove', () => activity('mousemove'), { passive: true });
window.addEventListener('scroll', () => activity('scroll'), { passive: true, capture: true });
window.addEventListener('keydown', () => activity('keypress'), { passive: true });
window.addEventListener('touchstart', () => activity('touch'), { passive: true });
window.addEventListener('resize', throttle(() => send({ [KEY.type]: WIRE.width, w: window.innerWidth }), 250));

// ---- idle-lock countdown ----------------------------------------------------------------------
// The lock chip shows the seconds before a shared device locks. The server sends the time left
// when it draws the chip and locks the device itself; the browser only counts down, and starts
// again at the user's activity, so no page is drawn every second.
const lockDeadlines = new WeakMap();  // countdown element -> { sent, deadline }
function lockDeadline(el) {
  const sent = el.getAttribute('data-lock-in');
  let known = lockDeadlines.get(el);
  if (!known || known.sent !== sent) {
    known = { sent, deadline: Date.now() + Number(sent) };
    lockDeadlines.set(el, known);
  }
  return known;
}
function showLockCountdowns() {
  for (const el of document.querySelectorAll('[data-lock-in]')) {
    if (el.getAttribute('data-held') === '1') {
      el.textContent = String(Math.round(Number(el.getAttribute('data-idle')) / 1000));
      continue;
    }
    el.textContent = String(Math.max(0, Math.floor((lockDeadline(el).deadline - Date.now() - 1) / 1000)));
  }
}
function restartLockCountdowns() {
  for (const el of document.querySelectorAll('[data-lock-in]'))
    lockDeadline(el).deadline = Date.now() + Number(el.getAttribute('data-idle')) + 501;
}
for (const kind of ['mousemove', 'keydown', 'touchstart'])
  window.addEventListener(kind, restartLockCountdowns, { passive: true });
window.addEventListener('scroll', restartLockCountdowns, { passive: true, capture: true });
setInterval(showLockCountdowns, 1000);

connect();
