// Lines of a found document: the words of its pages grouped into lines by their boxes, or,
// for a document without words, the lines of its text. Each line keeps its words with their
// boxes and where each word stands in the line's text, so a match can be given a box.

function centreY(box) {
    return box.y + box.h / 2;
}

function usableBox(box) {
    return box && isFinite(box.x) && isFinite(box.y) && isFinite(box.w) && isFinite(box.h)
        && box.w > 0 && box.h > 0;
}

function union(a, b) {
    const x = Math.min(a.x, b.x);
    const y = Math.min(a.y, b.y);
    return {x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y};
}

function linesOfPage(items, page) {
    const words = items.filter(item => typeof item.text === 'string' && item.text.trim() !== ''
                                       && usableBox(item.box));
    words.sort((a, b) => centreY(a.box) - centreY(b.box) || a.box.x - b.box.x);
    // A word joins a row when its middle lies within the row's first word, or that word's
    // middle within it: a comma or a small raised figure stays on its line.
    const rows = [];
    for (const word of words) {
        const c = centreY(word.box);
        let row = null;
        for (let i = rows.length - 1; i >= 0 && i >= rows.length - 4; --i) {
            const r = rows[i];
            if ((c >= r.top && c <= r.bottom)
                || (r.centre >= word.box.y && r.centre <= word.box.y + word.box.h)) {
                row = r;
                break;
            }
        }
        if (!row) {
            row = {centre: c, top: word.box.y, bottom: word.box.y + word.box.h, height: word.box.h,
                   words: []};
            rows.push(row);
        }
        row.words.push(word);
    }
    return rows.map(row => {
        row.words.sort((a, b) => a.box.x - b.box.x);
        let text = '';
        let box = null;
        let previous = null;
        const spans = [];
        for (const word of row.words) {
            if (previous) {
                // A wide gap separates columns; keep it visible to the value finders.
                const gap = word.box.x - (previous.box.x + previous.box.w);
                text += gap > row.height * 1.5 ? '    ' : ' ';
            }
            const start = text.length;
            text += word.text.trim();
            spans.push({start, end: text.length, box: word.box});
            box = box ? union(box, word.box) : Object.assign({}, word.box);
            previous = word;
        }
        return {text, page, box, spans, height: row.height};
    });
}

const maxTextCharacters = 200000;

export function documentLines(doc, maxPages) {
    const pages = Array.isArray(doc.pages) ? doc.pages : [];
    const limit = typeof maxPages === 'number' && maxPages > 0 ? maxPages : pages.length;
    let lines = [];
    pages.slice(0, limit).forEach((page, index) => {
        if (page && Array.isArray(page.items))
            lines = lines.concat(linesOfPage(page.items, index));
    });
    if (lines.length === 0 && typeof doc.text === 'string') {
        // The values stand on the first pages; a huge text must not hold up the import.
        lines = doc.text.slice(0, maxTextCharacters).split(/\r\n|\r|\n|\f/)
                    .map(text => ({text, page: 0, box: null, spans: []}));
    }
    lines.forEach((line, index) => {
        line.index = index;
    });
    return lines;
}

// The box of the characters start ..< end of a line: the union of the words they touch.
export function boxOfRange(line, start, end) {
    let box = null;
    for (const span of line.spans) {
        if (span.end > start && span.start < end)
            box = box ? union(box, span.box) : Object.assign({}, span.box);
    }
    return box;
}
