// Installed at document creation in every page of the web-app profile. It gives the page the
// message handler "vqAppInterface" and lets fetch() reach the REST scheme "app-rest:" over the
// web channel: the answer keeps its status, headers and body; a failed request rejects with
// its text and status; aborting stops the request in the application.
(function () {
    'use strict';
    if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vqAppInterface)
        return;
    var endpoint = null;
    var waiting = [];
    var calls = {};
    var nextId = 1;

    function whenConnected(work) {
        if (endpoint)
            work(endpoint);
        else
            waiting.push(work);
    }

    window.webkit = window.webkit || {};
    window.webkit.messageHandlers = window.webkit.messageHandlers || {};
    window.webkit.messageHandlers.vqAppInterface = {
        postMessage: function (body) {
            whenConnected(function (e) { e.postMessage(body); });
        }
    };

    function toBase64(buffer) {
        var bytes = new Uint8Array(buffer);
        var text = '';
        for (var i = 0; i < bytes.length; i += 0x8000)
            text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        return btoa(text);
    }

    function fromBase64(text) {
        var raw = atob(text || '');
        var bytes = new Uint8Array(raw.length);
        for (var i = 0; i < raw.length; ++i)
            bytes[i] = raw.charCodeAt(i);
        return bytes;
    }

    var originalFetch = window.fetch ? window.fetch.bind(window) : null;
    window.fetch = function (input, init) {
        var url = typeof input === 'string' ? input : (input && input.url) || String(input);
        if (!/^app-rest:/i.test(url))
            return originalFetch(input, init);
        init = init || {};
        var method = String(init.method || (input && input.method) || 'GET').toUpperCase();
        var body = init.body;
        var reading = body === undefined || body === null
            ? Promise.resolve(null)
            : new Response(body).arrayBuffer().then(toBase64);
        return reading.then(function (encoded) {
            return new Promise(function (resolve, reject) {
                var id = String(nextId++);
                var signal = init.signal;
                if (signal && signal.aborted) {
                    reject(new DOMException('Aborted', 'AbortError'));
                    return;
                }
                calls[id] = { resolve: resolve, reject: reject };
                if (signal) {
                    signal.addEventListener('abort', function () {
                        if (!calls[id])
                            return;
                        delete calls[id];
                        whenConnected(function (e) { e.restStop(id); });
                        reject(new DOMException('Aborted', 'AbortError'));
                    });
                }
                whenConnected(function (e) { e.restStart(id, method, url, encoded); });
            });
        });
    };

    function connect() {
        if (typeof qt === 'undefined' || !qt.webChannelTransport || typeof QWebChannel === 'undefined') {
            setTimeout(connect, 10);
            return;
        }
        new QWebChannel(qt.webChannelTransport, function (channel) {
            var e = channel.objects.vqAppInterface;
            if (!e)
                return;
            e.restAnswered.connect(function (id, status, headers, body) {
                var call = calls[id];
                if (!call)
                    return;
                delete calls[id];
                call.resolve(new Response(status === 204 ? null : fromBase64(body),
                                          { status: status, headers: headers }));
            });
            e.restFailed.connect(function (id, status, message) {
                var call = calls[id];
                if (!call)
                    return;
                delete calls[id];
                var error = new Error(message);
                error.status = status;
                call.reject(error);
            });
            endpoint = e;
            var work = waiting;
            waiting = [];
            work.forEach(function (w) { w(e); });
        });
    }
    connect();
})();
