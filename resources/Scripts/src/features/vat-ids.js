// VAT identifiers of the EU and its neighbours: country prefix and the national form.

const forms = {
    AT: 'U\\d{8}', BE: '[01]\\d{9}', BG: '\\d{9,10}', CY: '\\d{8}[A-Z]', CZ: '\\d{8,10}',
    DE: '\\d{9}', DK: '\\d{8}', EE: '\\d{9}', EL: '\\d{9}', ES: '[A-Z0-9]\\d{7}[A-Z0-9]',
    FI: '\\d{8}', FR: '[A-HJ-NP-Z0-9]{2}\\d{9}', HR: '\\d{11}', HU: '\\d{8}', IE: '\\d[A-Z0-9+*]\\d{5}[A-Z]{1,2}',
    IT: '\\d{11}', LT: '\\d{9}(?:\\d{3})?', LU: '\\d{8}', LV: '\\d{11}', MT: '\\d{8}',
    NL: '\\d{9}B\\d{2}', PL: '\\d{10}', PT: '\\d{9}', RO: '\\d{2,10}', SE: '\\d{12}',
    SI: '\\d{8}', SK: '\\d{10}', GB: '\\d{9}(?:\\d{3})?', XI: '\\d{9}', CHE: '\\d{9}',
    NO: '\\d{9}(?:MVA)?',
};

const patterns = Object.keys(forms).map(country => ({
    country,
    pattern: new RegExp('(^|[^A-Za-z0-9])(' + country + '[ ]?(?:' + forms[country]
                        + '))(?![A-Za-z0-9])', 'g'),
}));

// Where one of the patterns can match at all: a country prefix at a word's start, followed
// by what every national form begins with. Most lines fail this, and the patterns are many.
// Joining digit groups never touches the prefix, so the line itself can be asked.
const anyPrefix = new RegExp('(?:^|[^A-Za-z0-9])(?:' + Object.keys(forms).join('|')
                             + ')[ ]?[A-Z0-9]');

function isDigit(c) {
    return c >= '0' && c <= '9';
}

// Digit groups of a line joined ("DE 232 446 240" → "DE 232446240"), keeping a map from the
// joined text back to the line.
function compact(text) {
    let out = '';
    const map = [];
    for (let i = 0; i < text.length; ++i) {
        const c = text[i];
        if ((c === ' ' || c === '.' || c === '-') && i > 0 && isDigit(text[i - 1])
            && i + 1 < text.length && isDigit(text[i + 1]))
            continue;
        map.push(i);
        out += c;
    }
    map.push(text.length);
    return {out, map};
}

// The VAT ids of the line that carry their country prefix.
function prefixedIds(text) {
    const result = [];
    if (!anyPrefix.test(text))
        return result;
    const {out, map} = compact(text);
    for (const {pattern} of patterns) {
        pattern.lastIndex = 0;
        let m;
        while ((m = pattern.exec(out)) !== null) {
            const start = m.index + m[1].length;
            const end = start + m[2].length;
            result.push({index: map[start], length: map[end - 1] + 1 - map[start],
                         value: m[2].replace(/ /g, '')});
        }
    }
    return result;
}

// Every VAT id of the line: {index, length, value} with the value written without spaces.
export function findVatIds(text, labelled) {
    const result = prefixedIds(text);
    // A Polish tax number after its label has no prefix of its own.
    const nip = /\bNIP[:\s]*((?:PL)?\s?(?:\d[-\s]?){9}\d)\b/.exec(text);
    if (nip && labelled) {
        const digits = nip[1].replace(/[^0-9]/g, '');
        result.push({index: nip.index + nip[0].length - nip[1].length, length: nip[1].length,
                     value: 'PL' + digits});
    }
    return result.sort((a, b) => a.index - b.index);
}
