// The shell's page interface, injected at document start into every window
// before any page script runs. "__KESTREL_LABEL__" is replaced by the window's
// label (a JSON string) when the script is installed.
(function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__KESTREL_SHELL__")) return;

  var label = __KESTREL_LABEL__;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.kestrel;
  var post = channel ? channel.postMessage.bind(channel) : null;
  var listeners = new Map();

  // Whatever the transport rejects with becomes the plain error text.
  function errorText(reason) {
    if (typeof reason === "string") return reason;
    if (reason && typeof reason.message === "string") return reason.message;
    return String(reason);
  }

  function report(error) {
    if (typeof window.reportError === "function") {
      window.reportError(error);
    } else {
      setTimeout(function () { throw error; }, 0);
    }
  }

  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      if (!post) {
        reject("the shell's command channel is missing");
        return;
      }
      var message;
      try {
        message = JSON.stringify({ command: String(command), args: args === undefined ? null : args });
      } catch (error) {
        reject("the arguments of \"" + String(command) + "\" cannot be sent: " + errorText(error));
        return;
      }
      post(message).then(
        function (reply) {
          try {
            resolve(reply === undefined || reply === null ? null : JSON.parse(reply));
          } catch (error) {
            reject("the shell sent an unreadable answer");
          }
        },
        function (reason) { reject(errorText(reason)); }
      );
    });
  }

  function listen(event, handler) {
    if (typeof handler !== "function") throw new TypeError("listen() needs a handler function");
    var name = String(event);
    var entry = { handler: handler };
    var list = listeners.get(name);
    if (!list) {
      list = [];
      listeners.set(name, list);
    }
    list.push(entry);
    return function unlisten() {
      var current = listeners.get(name);
      if (!current) return;
      var index = current.indexOf(entry);
      if (index >= 0) current.splice(index, 1);
      if (current.length === 0) listeners.delete(name);
    };
  }

  function dispatch(event, payload) {
    var list = listeners.get(String(event));
    if (!list) return;
    // Listeners added or removed while dispatching take effect from the next event.
    var snapshot = list.slice();
    for (var i = 0; i < snapshot.length; i++) {
      try {
        snapshot[i].handler(payload);
      } catch (error) {
        report(error);
      }
    }
  }

  Object.defineProperty(window, "__KESTREL_SHELL__", {
    value: Object.freeze({ label: label, invoke: invoke, listen: listen, __dispatch: dispatch }),
    writable: false,
    enumerable: false,
    configurable: false
  });
})();
