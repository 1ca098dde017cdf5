// Log lines through the native logger; levels as the native side numbers them.
const levels = {error: 1, warning: 3, info: 31, debug: 127};

export function log(level, tag, message) {
    if (typeof nativeLogInfo === 'function')
        nativeLogInfo(levels[level] || 31, tag, String(message));
}
