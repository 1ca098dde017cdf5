// Day numbers shared with the native side: year × 10000 + month × 100 + day (20240131).

export function isCalendarDay(year, month, day) {
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return false;
    const lengths = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
    const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
    const length = month === 2 && leap ? 29 : lengths[month - 1];
    return day <= length;
}

export function dayNumber(year, month, day) {
    return isCalendarDay(year, month, day) ? year * 10000 + month * 100 + day : null;
}

// "20240131" (the compact form of e-invoices) or "2024-01-31" as a day number; null otherwise.
export function dayNumberFromText(text) {
    const m = /^\s*(\d{4})-?(\d{2})-?(\d{2})(?:T.*)?\s*$/.exec(String(text));
    return m ? dayNumber(Number(m[1]), Number(m[2]), Number(m[3])) : null;
}

export function dayText(number) {
    const y = Math.floor(number / 10000);
    const m = Math.floor(number / 100) % 100;
    const d = number % 100;
    return y + '-' + (m < 10 ? '0' : '') + m + '-' + (d < 10 ? '0' : '') + d;
}
