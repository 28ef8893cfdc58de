// The desktop bridge, defined before the page's own scripts run. Its presence tells the UI that
// it runs in the desktop window. A native call names a command, two one-shot global callbacks
// (success and failure) and its arguments; the host answers by calling one of them.
(() => {
  const post = (message) => window.webkit.messageHandlers.vendrika.postMessage(message);
  let lastCall = 0;

  window.__VENDRIKA_METADATA__ = Object.freeze({currentWindow: Object.freeze({label: 'main'})});

  window.__VENDRIKA_INVOKE__ = (cmd, successCallbackName, errorCallbackName, args) =>
    post({cmd, success: successCallbackName, error: errorCallbackName, args: args ?? {}});

  window.__VENDRIKA__ = Object.freeze({
    // Resolves with the command's result; rejects with the host's error text.
    invoke(cmd, args) {
      return new Promise((resolve, reject) => {
        const call = ++lastCall;
        const success = `__vendrika_success_${call}`;
        const failure = `__vendrika_failure_${call}`;
        const settle = (finish) => (value) => {
          delete window[success];
          delete window[failure];
          finish(value);
        };
        window[success] = settle(resolve);
        window[failure] = settle(reject);
        window.__VENDRIKA_INVOKE__(cmd, success, failure, args);
      });
    },
  });
})();
