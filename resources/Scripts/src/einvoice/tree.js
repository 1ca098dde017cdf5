// Reading the element trees that the native XML reader gives: {name, ns, attributes, text,
// children}, names without their prefixes.

export function children(element, name) {
    if (!element || !Array.isArray(element.children))
        return [];
    return element.children.filter(child => child.name === name);
}

export function child(element, name) {
    return children(element, name)[0] || null;
}

// The element at a path of names separated by "/"; null when a step is missing.
export function at(element, path) {
    let current = element;
    for (const name of path.split('/')) {
        current = child(current, name);
        if (!current)
            return null;
    }
    return current;
}

export function all(element, path) {
    const names = path.split('/');
    let current = element ? [element] : [];
    for (const name of names)
        current = [].concat(...current.map(e => children(e, name)));
    return current;
}

export function text(element, path) {
    const found = path ? at(element, path) : element;
    if (!found || typeof found.text !== 'string')
        return null;
    const value = found.text.trim();
    return value === '' ? null : value;
}

export function attribute(element, name) {
    return element && element.attributes && typeof element.attributes[name] === 'string'
        ? element.attributes[name] : null;
}

// The texts at a table of paths ({key: path}), each read with its conversion ({key: fn});
// keys without a value are left out.
export function fields(element, paths, conversions) {
    const result = {};
    if (!element)
        return result;
    for (const key of Object.keys(paths)) {
        const raw = text(element, paths[key]);
        const value = raw === null ? null : (conversions && conversions[key] ? conversions[key](raw) : raw);
        if (value !== null && value !== undefined)
            result[key] = value;
    }
    return result;
}
