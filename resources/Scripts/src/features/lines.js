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

// The box of the words first ..< end of a list: the copy of a lone word's box, or their union.
// Held in numbers while it grows, as the words of a page are many.
function boxOfWords(words, first, end, boxOf) {
    const b0 = boxOf(words[first]);
    if (end - first === 1)
        return Object.assign({}, b0);
    let x = b0.x;
    let y = b0.y;
    let w = b0.w;
    let h = b0.h;
    for (let i = first + 1; i < end; ++i) {
        const b = boxOf(words[i]);
        const nx = Math.min(x, b.x);
        const ny = Math.min(y, b.y);
        w = Math.max(x + w, b.x + b.w) - nx;
        h = Math.max(y + h, b.y + b.h) - ny;
        x = nx;
        y = ny;
    }
    return {x, y, w, h};
}

function boxOfWord(word) {
    return word.box;
}

function byCentreThenX(a, b) {
    return a.centre - b.centre || a.x - b.x;
}

function byX(a, b) {
    return a.x - b.x;
}

// The words a line keeps, from its left. A line of a real document has a few dozen; thousands
// come only from hostile or broken files, and the finders read a line once for each value on
// it.
const maxLineWords = 500;

// The text up to the end of its maxLineWords-th word.
function firstWords(text) {
    const word = /\S+/g;
    for (let count = 1; word.exec(text) !== null; ++count) {
        if (count === maxLineWords)
            return text.slice(0, word.lastIndex);
    }
    return text;
}

// Appends the lines of one page to `lines`.
function linesOfPage(items, page, lines) {
    // Each word's trimmed text and box numbers are read from the handed-over item once: the
    // sort and the grouping ask for them many times.
    const words = [];
    for (let i = 0; i < items.length; ++i) {
        const item = items[i];
        if (typeof item.text !== 'string')
            continue;
        const text = item.text.trim();
        const box = item.box;
        if (text !== '' && usableBox(box))
            words.push({text, box, x: box.x, y: box.y, w: box.w, h: box.h, centre: centreY(box)});
    }
    words.sort(byCentreThenX);
    // A word joins a row when its middle lies within the row's first word, or that word's
    // middle within it: a comma or a small raised figure stays on its line.
    const rows = [];
    for (let w = 0; w < words.length; ++w) {
        const word = words[w];
        const c = word.centre;
        let row = null;
        for (let i = rows.length - 1; i >= 0 && i >= rows.length - 4; --i) {
            const r = rows[i];
            if ((c >= r.top && c <= r.bottom)
                || (r.centre >= word.y && r.centre <= word.y + word.h)) {
                row = r;
                break;
            }
        }
        if (!row) {
            row = {centre: c, top: word.y, bottom: word.y + word.h, height: word.h, words: []};
            rows.push(row);
        }
        row.words.push(word);
    }
    for (let r = 0; r < rows.length; ++r) {
        const row = rows[r];
        const rowWords = row.words;
        rowWords.sort(byX);
        if (rowWords.length > maxLineWords)
            rowWords.length = maxLineWords;
        let text = '';
        const spans = [];
        for (let i = 0; i < rowWords.length; ++i) {
            const word = rowWords[i];
            if (i > 0) {
                // A wide gap separates columns; keep it visible to the value finders.
                const previous = rowWords[i - 1];
                const gap = word.x - (previous.x + previous.w);
                text += gap > row.height * 1.5 ? '    ' : ' ';
            }
            const start = text.length;
            text += word.text;
            spans.push({start, end: text.length, box: word.box});
        }
        lines.push({text, page, box: boxOfWords(rowWords, 0, rowWords.length, boxOfWord), spans,
                    height: row.height});
    }
}

const maxTextCharacters = 200000;

export function documentLines(doc, maxPages) {
    const pages = Array.isArray(doc.pages) ? doc.pages : [];
    const limit = typeof maxPages === 'number' && maxPages > 0 ? maxPages : pages.length;
    let lines = [];
    const end = Math.min(pages.length, Math.trunc(limit));
    // Beyond the first pages the last one is read too: a longer invoice ends with its totals.
    const read = end < pages.length ? [...Array(end).keys(), pages.length - 1] : [...Array(end).keys()];
    for (const index of read) {
        const page = pages[index];
        if (page && Array.isArray(page.items))
            linesOfPage(page.items, index, lines);
    }
    if (lines.length === 0 && typeof doc.text === 'string') {
        // The values stand on the first pages; a huge text must not hold up the import.
        lines = doc.text.slice(0, maxTextCharacters).split(/\r\n|\r|\n|\f/)
                    .map(text => ({text: firstWords(text), page: 0, box: null, spans: []}));
    }
    for (let index = 0; index < lines.length; ++index)
        lines[index].index = index;
    return lines;
}

// The box of the characters start ..< end of a line: the union of the words they touch.
export function boxOfRange(line, start, end) {
    // Spans run left to right without overlap, so the touched ones are one run.
    const spans = line.spans;
    let first = 0;
    while (first < spans.length && !(spans[first].end > start && spans[first].start < end))
        ++first;
    if (first === spans.length)
        return null;
    let last = first + 1;
    while (last < spans.length && spans[last].end > start && spans[last].start < end)
        ++last;
    return boxOfWords(spans, first, last, boxOfSpan);
}

function boxOfSpan(span) {
    return span.box;
}
