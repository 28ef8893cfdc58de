// A small WebSocket client over node:net, for the load client: it can send the device's cookie and
// the page's Origin, connect from a chosen loopback address (each shop is its own address, as the
// server's per-address limits expect), and counts the bytes each message took on the wire. It
// offers no extensions, so the server sends every message uncompressed, as it does to a browser.
import { connect } from 'node:net';
import { randomBytes, createHash } from 'node:crypto';

const GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';

export class WebSocketClient {
  // onMessage(text, wireBytes, receivedAt) is called for every whole text message.
  constructor({ host, port, path, headers = {}, localAddress, onMessage, onClose }) {
    this.onMessage = onMessage;
    this.onClose = onClose || (() => {});
    this.open = false;
    this.buffer = Buffer.alloc(0);
    this.fragments = [];
    this.fragmentBytes = 0;
    const key = randomBytes(16).toString('base64');
    this.ready = new Promise((resolve, reject) => {
      this.socket = connect({ host, port, localAddress, noDelay: true }, () => {
        const lines = [`GET ${path} HTTP/1.1`, `Host: ${host}:${port}`, 'Upgrade: websocket', 'Connection: Upgrade',
          `Sec-WebSocket-Key: ${key}`, 'Sec-WebSocket-Version: 13',
          ...Object.entries(headers).map(([name, value]) => `${name}: ${value}`)];
        this.socket.write(lines.join('\r\n') + '\r\n\r\n');
      });
      this.socket.setNoDelay(true);
      let handshaken = false;
      this.socket.on('data', (chunk) => {
        const at = performance.now();
        this.buffer = this.buffer.length ? Buffer.concat([this.buffer, chunk]) : chunk;
        if (!handshaken) {
          const end = this.buffer.indexOf('\r\n\r\n');
          if (end < 0) return;
          const head = this.buffer.subarray(0, end).toString('latin1');
          this.buffer = this.buffer.subarray(end + 4);
          const accept = createHash('sha1').update(key + GUID).digest('base64');
          if (!/^HTTP\/1\.1 101/.test(head) || !head.includes(accept)) {
            reject(new Error(`WebSocket refused: ${head.split('\r\n')[0]}`));
            this.socket.destroy();
            return;
          }
          handshaken = true;
          this.open = true;
          resolve();
        }
        this.readFrames(at);
      });
      this.socket.on('error', (e) => { if (!handshaken) reject(e); });
      this.socket.on('close', () => {
        const wasOpen = this.open;
        this.open = false;
        if (!handshaken) reject(new Error('WebSocket closed before its handshake'));
        else if (wasOpen) this.onClose();
      });
    });
  }

  readFrames(at) {
    for (;;) {
      const b = this.buffer;
      if (b.length < 2) return;
      const fin = (b[0] & 0x80) !== 0;
      const opcode = b[0] & 0x0f;
      let length = b[1] & 0x7f;
      let offset = 2;
      if (length === 126) {
        if (b.length < 4) return;
        length = b.readUInt16BE(2);
        offset = 4;
      } else if (length === 127) {
        if (b.length < 10) return;
        length = Number(b.readBigUInt64BE(2));
        offset = 10;
      }
      if (b.length < offset + length) return;
      const payload = b.subarray(offset, offset + length);
      this.buffer = b.subarray(offset + length);
      const frameBytes = offset + length;
      if (opcode === 0x9) this.sendFrame(0xa, payload);            // ping: pong
      else if (opcode === 0x8) { this.close(); return; }         // close
      else if (opcode === 0x1 || opcode === 0x0) {
        this.fragments.push(Buffer.from(payload));
        this.fragmentBytes += frameBytes;
        if (fin) {
          const text = Buffer.concat(this.fragments).toString('utf8');
          const bytes = this.fragmentBytes;
          this.fragments = [];
          this.fragmentBytes = 0;
          this.onMessage(text, bytes, at);
        }
      }
    }
  }

  sendFrame(opcode, payload) {
    if (!this.open) return false;
    const mask = randomBytes(4);
    const length = payload.length;
    const head = length < 126 ? Buffer.alloc(6) : length < 65536 ? Buffer.alloc(8) : Buffer.alloc(14);
    head[0] = 0x80 | opcode;
    let offset;
    if (length < 126) { head[1] = 0x80 | length; offset = 2; }
    else if (length < 65536) { head[1] = 0x80 | 126; head.writeUInt16BE(length, 2); offset = 4; }
    else { head[1] = 0x80 | 127; head.writeBigUInt64BE(BigInt(length), 2); offset = 10; }
    mask.copy(head, offset);
    const masked = Buffer.alloc(length);
    for (let i = 0; i < length; i++) masked[i] = payload[i] ^ mask[i & 3];
    this.socket.write(Buffer.concat([head, masked]));
    return true;
  }

  send(text) { return this.sendFrame(0x1, Buffer.from(text, 'utf8')); }

  close() {
    if (!this.open) return;
    this.sendFrame(0x8, Buffer.alloc(0));
    this.open = false;
    this.socket.end();
    this.onClose();
  }
}
