// The desktop test's checks, run inside the first page. Each report is one line for the test
// script: "pass NAME", "fail NAME: detail", or a plain fact ("cookie kept", "done").
(async () => {
  const report = (line) => window.webkit.messageHandlers.vendrikaHostTest.postMessage(String(line));
  const check = (name, ok, detail) => report(ok ? `pass ${name}` : `fail ${name}: ${detail}`);
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const settles = async (condition) => {
    for (let waited = 0; waited < 5000 && !condition(); waited += 50) await pause(50);
    return condition();
  };
  const outcome = (promise) => promise.then((value) => ({value}), (error) => ({error}));
  const size = () => `${innerWidth}x${innerHeight}`;

  try {
    check('entry document', document.title === 'vendrika App', `title "${document.title}"`);
    check('bridge object', typeof window.__VENDRIKA__?.invoke === 'function', typeof window.__VENDRIKA__);
    check('native call function', typeof window.__VENDRIKA_INVOKE__ === 'function', typeof window.__VENDRIKA_INVOKE__);
    check('window label', window.__VENDRIKA_METADATA__?.currentWindow?.label === 'main',
          JSON.stringify(window.__VENDRIKA_METADATA__));

    const windowed = size();
    check('window size', windowed === '800x700', windowed);
    const on = await outcome(__VENDRIKA__.invoke('set_fullscreen', {fullscreen: true}));
    check('full screen answers success', 'value' in on && on.value === null, JSON.stringify(on));
    check('full screen fills the screen',
          await settles(() => innerWidth === screen.width && innerHeight === screen.height),
          `${size()} on a ${screen.width}x${screen.height} screen`);
    const off = await outcome(__VENDRIKA__.invoke('set_fullscreen', {fullscreen: false}));
    check('leaving full screen answers success', 'value' in off && off.value === null, JSON.stringify(off));
    check('leaving full screen restores the size', await settles(() => size() === windowed), size());

    const unknown = await outcome(__VENDRIKA__.invoke('open_drawer', {}));
    check('unknown command fails', unknown.error === 'unknown command: open_drawer', JSON.stringify(unknown));
    const badArgs = await outcome(__VENDRIKA__.invoke('set_fullscreen', {fullscreen: 'yes'}));
    check('bad arguments fail', typeof badArgs.error === 'string', JSON.stringify(badArgs));

    // The raw form with named callbacks: the host calls one and removes it.
    const raw = await new Promise((resolve) => {
      window.hostTestSuccess = (value) => resolve({value});
      window.hostTestFailure = (error) => resolve({error});
      __VENDRIKA_INVOKE__('set_fullscreen', 'hostTestSuccess', 'hostTestFailure', {fullscreen: false});
    });
    check('named success callback', 'value' in raw && raw.value === null, JSON.stringify(raw));
    check('called callback is removed', !('hostTestSuccess' in window), typeof window.hostTestSuccess);

    // Malformed messages are ignored: none may reach a callback, and the bridge keeps working.
    let answered = false;
    window.hostTestNever = () => { answered = true; };
    const malformed = [
      'set_fullscreen',
      null,
      42,
      [],
      {cmd: 'set_fullscreen'},
      {cmd: '', success: 'hostTestNever', error: 'hostTestNever', args: {}},
      {cmd: 'set_fullscreen', success: 7, error: 'hostTestNever', args: {}},
      {cmd: 'set_fullscreen', success: 'hostTestNever', error: 'hostTestNever', args: []},
      {cmd: 'set_fullscreen', success: 'hostTestNever', error: 'hostTestNever'},
    ];
    for (const message of malformed) window.webkit.messageHandlers.vendrika.postMessage(message);
    report(`malformed ${malformed.length}`);
    const after = await outcome(__VENDRIKA__.invoke('set_fullscreen', {fullscreen: false}));
    check('bridge works after malformed messages', 'value' in after && !answered, JSON.stringify(after));

    // A cookie set in one run must be there in the next: the profile is persistent.
    report(`cookie ${document.cookie.includes('vendrika_host_test=kept') ? 'kept' : 'absent'}`);
    document.cookie = 'vendrika_host_test=kept; max-age=86400; path=/; samesite=strict';

    // Pages print through a hidden frame holding the document; its print() must open the
    // window's print dialog.
    report('printing');
    const frame = document.createElement('iframe');
    frame.className = 'print-frame';
    frame.style.cssText = 'position:absolute;top:0;left:0;width:0;height:0;border:0;z-index:-1';
    document.body.appendChild(frame);
    frame.contentDocument.open();
    frame.contentDocument.write('<html><head><title>Print</title></head><body><div>RECEIPT</div></body></html>');
    frame.contentDocument.close();
    frame.contentWindow.focus();
    frame.contentWindow.print();
    report('printed');
  } catch (error) {
    check('checks run to the end', false, error);
  }
  report('done');
})();
