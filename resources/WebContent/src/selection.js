import { reactive } from 'vue';
import { on } from './bridge.js';

// What the dashboard describes, as "dashboardSelectionChanged" last said: the uids of the
// documents the list stands for, those of the previous period and the title.
export const selection = reactive({ items: [], itemsPrevious: [], title: null, received: false });

on('dashboardSelectionChanged', (value) => {
    const info = typeof value === 'string' ? JSON.parse(value) : value;
    selection.items = Array.isArray(info.items) ? info.items : [];
    selection.itemsPrevious = Array.isArray(info.itemsPrevious) ? info.itemsPrevious : [];
    selection.title = typeof info.title === 'string' ? info.title : null;
    selection.received = true;
});
