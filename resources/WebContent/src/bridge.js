// The page's side of the application bridge: events from the application arrive through
// window.vqAppInterface(name, value); messages go to the handler "vqAppInterface"; REST calls
// go to the "app-rest:" scheme.
const listeners = new Map();

window.vqAppInterface = (name, value) => {
    for (const listener of listeners.get(name) || [])
        listener(value);
};

export function on(name, listener) {
    if (!listeners.has(name))
        listeners.set(name, []);
    listeners.get(name).push(listener);
}

export function post(name, value) {
    const handler = window.webkit && window.webkit.messageHandlers
        && window.webkit.messageHandlers.vqAppInterface;
    if (!handler)
        return false;
    const body = { name };
    if (value !== undefined)
        body.value = typeof value === 'string' ? value : JSON.stringify(value);
    handler.postMessage(body);
    return true;
}

export async function rest(path, options = {}) {
    const response = await fetch('app-rest://localhost' + path, options);
    if (!response.ok)
        throw new Error(`${response.status} ${path}`);
    return response;
}

export async function restJSON(path) {
    return (await rest(path)).json();
}
