// The page a device shows, as far as the load client needs it: the last whole page, with the
// server's patches applied by component id (data-c) and keyed row (data-k), as web/client.js
// morphs them in. A light HTML parse (the server's writer closes every element) is enough to find
// the controls the page shows, their handlers (data-on), arguments (data-arg) and bound fields
// (data-bind).

const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source',
  'track', 'wbr', 'param']);
const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' };

function decode(text) {
  if (!text.includes('&')) return text;
  return text.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (all, name) => {
    if (name[0] === '#') {
      const code = name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
      return String.fromCodePoint(code);
    }
    return ENTITIES[name.toLowerCase()] ?? all;
  });
}

class Element {
  constructor(tag, attrs, parent) {
    this.tag = tag;
    this.attrs = attrs;
    this.parent = parent;
    this.children = [];  // Elements and strings (text)
  }
  get(name) { return this.attrs[name]; }
  has(name) { return name in this.attrs; }
  get text() {
    let out = '';
    for (const c of this.children) out += typeof c === 'string' ? c : c.text;
    return out;
  }
  *descendants() {
    for (const c of this.children) {
      if (typeof c === 'string') continue;
      yield c;
      yield* c.descendants();
    }
  }
  // The element as HTML again (attributes re-escaped), for looking at what a device showed.
  get outerHtml() {
    const esc = (t) => t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
    const attrs = Object.entries(this.attrs).map(([k, v]) => ` ${k}="${esc(v).replace(/"/g, '&quot;')}"`).join('');
    const inner = this.children.map((c) => (typeof c === 'string' ? esc(c) : c.outerHtml)).join('');
    return VOID.has(this.tag) ? `<${this.tag}${attrs}>` : `<${this.tag}${attrs}>${inner}</${this.tag}>`;
  }
  closest(test) {
    for (let e = this; e; e = e.parent) if (test(e)) return e;
    return null;
  }
}

const TAG = /<(\/?)([a-zA-Z][\w:-]*)((?:\s+[^\s"'>\/=]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+))?)*)\s*(\/?)>|<!--[\s\S]*?-->|<!DOCTYPE[^>]*>/gi;
const ATTR = /([^\s"'>\/=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))?/g;

// The elements of an HTML text, under `parent`.
export function parseInto(parent, html) {
  let open = parent;
  let last = 0;
  TAG.lastIndex = 0;
  for (let m; (m = TAG.exec(html));) {
    if (m.index > last) open.children.push(decode(html.slice(last, m.index)));
    last = TAG.lastIndex;
    if (!m[2]) continue;  // comment or doctype
    const tag = m[2].toLowerCase();
    if (m[1]) {
      // A closing tag closes up to its element; a stray one is ignored.
      const match = open.closest((e) => e.tag === tag);
      if (match && match !== parent) open = match.parent;
      continue;
    }
    const attrs = {};
    ATTR.lastIndex = 0;
    for (let a; (a = ATTR.exec(m[3]));) attrs[a[1].toLowerCase()] = decode(a[2] ?? a[3] ?? a[4] ?? '');
    const el = new Element(tag, attrs, open);
    open.children.push(el);
    if (!VOID.has(tag) && !m[4]) open = el;
  }
  if (last < html.length) open.children.push(decode(html.slice(last)));
  return parent;
}

// ---- selectors: compound parts (tag, .class, #id, [attr], [attr="v"], [attr*="v"]) joined by
// spaces (descendant); enough for the controls the flows tap.
const PART = /([a-zA-Z][\w-]*)|\.([\w-]+)|#([\w-]+)|\[([\w-]+)(?:([*^]?=)"([^"]*)")?\]/g;

function compileCompound(text) {
  const tests = [];
  PART.lastIndex = 0;
  let consumed = 0;
  for (let m; (m = PART.exec(text));) {
    if (m.index !== consumed) break;
    consumed = PART.lastIndex;
    if (m[1]) { const tag = m[1].toLowerCase(); tests.push((e) => e.tag === tag); }
    else if (m[2]) { const c = m[2]; tests.push((e) => (' ' + (e.attrs.class || '') + ' ').includes(' ' + c + ' ')); }
    else if (m[3]) { const id = m[3]; tests.push((e) => e.attrs.id === id); }
    else {
      const [name, op, value] = [m[4], m[5], m[6]];
      if (!op) tests.push((e) => name in e.attrs);
      else if (op === '=') tests.push((e) => e.attrs[name] === value);
      else if (op === '*=') tests.push((e) => (e.attrs[name] ?? '').includes(value));
      else tests.push((e) => (e.attrs[name] ?? '').startsWith(value));
    }
  }
  if (consumed !== text.length) throw new Error(`selector part not understood: ${text}`);
  return (e) => tests.every((t) => t(e));
}

const compiled = new Map();
function compile(selector) {
  let matcher = compiled.get(selector);
  if (!matcher) {
    const parts = selector.trim().split(/\s+/).map(compileCompound);
    matcher = (e) => {
      if (!parts[parts.length - 1](e)) return false;
      let i = parts.length - 2;
      for (let a = e.parent; a && i >= 0; a = a.parent) if (parts[i](a)) i--;
      return i < 0;
    };
    compiled.set(selector, matcher);
  }
  return matcher;
}

const squash = (s) => s.replace(/\s+/g, ' ').trim();

export class LivePage {
  constructor() { this.setWhole(''); }

  setWhole(html) {
    this.root = parseInto(new Element('app-root', {}, null), html);
  }

  // Applies one patch; false when a part found no element to land on (the client then asks for
  // the whole page). A part replaces one element, its stubs (template data-keep) standing for
  // elements the page holds, or removes and inserts rows of a list.
  applyPatch(parts) {
    for (const part of parts) {
      if (part.html === undefined) {
        if (!this.applyListChange(part)) return false;
        continue;
      }
      const target = this.partTarget(part.c, part.k);
      const replacement = target && this.content(part.html);
      if (!replacement) return false;
      const siblings = target.parent.children;
      replacement.parent = target.parent;
      siblings[siblings.indexOf(target)] = replacement;
    }
    return true;
  }

  applyListChange(part) {
    for (const id of part.rm ?? []) {
      const row = this.fragment(id);
      if (!row) return false;
      row.parent.children.splice(row.parent.children.indexOf(row), 1);
    }
    for (const row of part.ins ?? []) {
      const anchor = this.fragment(row.after ?? row.before);
      const element = anchor && this.content(row.html);
      if (!element) return false;
      const siblings = anchor.parent.children;
      element.parent = anchor.parent;
      siblings.splice(siblings.indexOf(anchor) + (row.after !== undefined ? 1 : 0), 0, element);
    }
    return true;
  }

  // The one element of a part's html, with its stubs replaced by the elements the page holds.
  content(html) {
    const holder = parseInto(new Element('#holder', {}, null), html);
    const element = holder.children.find((c) => typeof c !== 'string');
    if (!element) return null;
    element.parent = null;
    const stubs = [...element.descendants()].filter((e) => e.tag === 'template' && 'data-keep' in e.attrs);
    for (const stub of stubs) {
      const first = this.fragment(stub.attrs['data-keep']);
      if (!first) return null;
      let held = [first];
      if ('data-keep-to' in stub.attrs) {
        const last = this.fragment(stub.attrs['data-keep-to']);
        const siblings = first.parent.children;
        const from = siblings.indexOf(first);
        const to = siblings.indexOf(last);
        if (!last || to < from) return null;
        held = siblings.slice(from, to + 1);
      }
      const siblings = stub.parent.children;
      for (const e of held) if (typeof e !== 'string') e.parent = stub.parent;
      siblings.splice(siblings.indexOf(stub), 1, ...held);
    }
    return element;
  }

  // "root/page" for a component, "root/page#key" for a row.
  fragment(id) {
    const hash = id.indexOf('#');
    return hash < 0 ? this.component(id) : this.partTarget(id.slice(0, hash), id.slice(hash + 1));
  }

  partTarget(component, key) {
    const owner = this.component(component);
    if (!owner || key === undefined) return owner;
    for (const row of owner.descendants()) {
      if (row.attrs['data-k'] === key && row.parent.closest((e) => 'data-c' in e.attrs) === owner) return row;
    }
    return null;
  }

  component(id) {
    for (const e of this.root.descendants()) if (e.attrs['data-c'] === id) return e;
    return null;
  }

  // Elements matching `selector`, in document order; `hasText` keeps those whose text holds it,
  // `text` those whose trimmed text is it (whitespace squashed as a browser's text matching does).
  findAll(selector, { hasText, text, within } = {}) {
    const matches = compile(selector);
    const out = [];
    const wantHas = hasText === undefined ? undefined : squash(hasText);
    const wantText = text === undefined ? undefined : squash(text);
    for (const e of (within || this.root).descendants()) {
      if (!matches(e)) continue;
      if (e.closest((a) => 'hidden' in a.attrs || a.tag === 'template')) continue;  // not shown
      if (wantHas !== undefined && !squash(e.text).includes(wantHas)) continue;
      if (wantText !== undefined && squash(e.text) !== wantText) continue;
      out.push(e);
    }
    return out;
  }

  find(selector, options) { return this.findAll(selector, options)[0] || null; }
}

// The handler an element names for an event type ("click:createNewBill focusout:touch").
export function handlerFor(element, type) {
  const spec = element.attrs['data-on'];
  if (!spec) return null;
  for (const pair of spec.split(' ')) {
    const [event, handler] = pair.split(':');
    if (event === type) return handler;
  }
  return null;
}

export function componentOf(element) {
  return element.closest((e) => 'data-c' in e.attrs)?.attrs['data-c'] || '';
}

// The element that takes an event of `type` aimed at `element`: it or its nearest ancestor with
// a handler for it, as the client's delegation finds it.
export function eventTarget(element, type) {
  return element.closest((e) => handlerFor(e, type) !== null);
}

export function textOf(element) { return squash(element.text); }
