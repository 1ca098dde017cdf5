#!/usr/bin/env python3
"""Writes COUNT born-digital invoice PDFs of PAGES pages each into FOLDER, as an office's
printer driver would: Helvetica text in compressed content streams, every file different
(numbers, dates and amounts vary with the file's number), so that no two are duplicates.

    make-invoice-pdfs.py FOLDER COUNT PAGES
"""

import os
import random
import sys
import zlib

WORDS = ["Rechnung", "Invoice", "Position", "Menge", "Einzelpreis", "Gesamt", "Bürobedarf",
         "Papier", "Toner", "Versand", "Leistung", "Beratung", "Stunden", "Lizenz", "Wartung"]


def escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def page_content(rng, number, page, pages):
    lines = []
    y = 790
    if page == 0:
        lines += [(50, y, 16, "Muster GmbH - Rechnung Nr. %d" % (100000 + number)),
                  (50, y - 24, 10, "Datum: %02d.%02d.2024" % (1 + number % 28, 1 + number % 12)),
                  (50, y - 38, 10, "IBAN DE89 3704 0044 0532 0130 00")]
        y -= 70
    while y > 120:
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 7)))
        amount = rng.randint(100, 99999) / 100
        lines.append((50, y, 10, "%s  %s EUR" % (words, ("%.2f" % amount).replace(".", ","))))
        y -= 16
    if page == pages - 1:
        gross = 100 + number % 900 + (number % 100) / 100
        lines.append((50, 90, 12, "Gesamtbetrag: %s EUR" % ("%.2f" % gross).replace(".", ",")))
        lines.append((50, 74, 10, "Enthaltene MwSt. 19%%: %s EUR"
                      % ("%.2f" % (gross * 19 / 119)).replace(".", ",")))
    ops = ["BT /F1 %d Tf %d %d Td (%s) Tj ET" % (size, x, y, escape(text))
           for x, y, size, text in lines]
    return zlib.compress("\n".join(ops).encode("cp1252"))


def document(number, pages):
    rng = random.Random(number)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
               b"/Encoding /WinAnsiEncoding >>"]
    kids = []
    for page in range(pages):
        content = page_content(rng, number, page, pages)
        kids.append(b"%d 0 R" % (len(objects) + 1))
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
                       b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>"
                       % (len(objects) + 2))
        objects.append(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(content)
                       + content + b"\nendstream")
    objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % pages
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for index, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % index + body + b"\nendobj\n"
    start = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, start)
    return bytes(out)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    folder, count, pages = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    os.makedirs(folder, exist_ok=True)
    for number in range(count):
        with open(os.path.join(folder, "invoice-%04d.pdf" % number), "wb") as file:
            file.write(document(number, pages))


if __name__ == "__main__":
    main()
