import { reactive } from 'vue';
import { on, post, restJSON } from './bridge.js';

// The library as the page sees it: every record by uid, kept current through
// "updatesAvailable", and the environment of "updateEnv".
export const store = reactive({
    records: {},
    env: null,
    loaded: false,
    error: null,
});

export function byType(type) {
    return Object.values(store.records).filter((r) => r._type === type && !r._deleted);
}

function apply(records) {
    for (const record of records) {
        if (!record || !record._id)
            continue;
        if (record._deleted)
            delete store.records[record._id];
        else
            store.records[record._id] = record;
    }
}

let updating = null;
async function fetchUpdates() {
    if (updating)
        return updating;
    updating = restJSON('/updates').then(apply).catch((e) => { store.error = String(e); })
        .finally(() => { updating = null; });
    return updating;
}

function applyEnv(value) {
    store.env = typeof value === 'string' ? JSON.parse(value) : value;
    const root = document.documentElement;
    root.dataset.appearance = store.env.appearanceMode;
    const colors = store.env.systemColors || {};
    for (const [name, css] of Object.entries(colors))
        root.style.setProperty('--' + name, css);
}

export async function start() {
    on('updateEnv', applyEnv);
    on('updatesAvailable', fetchUpdates);
    on('ready', () => {});
    // The first message: from now on the application's events reach this page.
    post('ready', { version: 1, app: 'folvara' });
    try {
        applyEnv(await restJSON('/env'));
    } catch (e) {
        store.error = String(e);
    }
    try {
        const all = await restJSON('/all');
        store.records = {};
        apply(all);
        store.loaded = true;
    } catch (e) {
        store.error = String(e);
    }
}
