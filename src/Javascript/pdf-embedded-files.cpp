/*
 * Scans the PDF's bytes for dictionaries of the embedded-file type and collects the contents of
 * their streams, without following the cross-reference table or the object tree. From each hit,
 * pdfEmbeddedFiles looks back for the start of the object and ahead for the stream keywords, cuts
 * out the bytes between them, and inflates or copies them. Names are a separate lookup by object
 * number and may stay empty. A hit that fails a check is passed over and the scan goes on.
 */
#include "Javascript/pdf-embedded-files.h"

#include "Platform/Foundation/data-inflate.h"

#include <QRegularExpression>
#include <optional>

namespace {
// How far a stream's dictionary reaches, at most, around its type entry.
constexpr qsizetype dictionaryReach = 8192;

bool isDelimiter(char c)
{
    // "/EmbeddedFile/Filter" and "/EmbeddedFile>>" end the type name here; a letter or digit would
    // make it a longer, different name.
    return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
}

// The object number of the object that starts before `position`: "12 0 obj".
std::optional<QByteArray> objectNumber(const QByteArray &pdf, qsizetype objStart)
{
    static const QRegularExpression header(QStringLiteral("(\\d+)\\s+(\\d+)\\s+obj\\s*$"));
    const qsizetype from = qMax<qsizetype>(0, objStart - 32);
    const QString text = QString::fromLatin1(pdf.mid(from, objStart + 3 - from));
    const QRegularExpressionMatch match = header.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLatin1();
}

// The file name that an embedded-file entry gives the stream `number`: "/EF <</F 12 0 R>>" in a
// dictionary that also holds "/F (name)" or "/UF (name)".
QString nameOf(const QByteArray &pdf, const QByteArray &number)
{
    // The pattern starts at "/EF" and cannot cross a ">", so the reference has to stand inside
    // that entry's own dictionary. The white space around the number keeps 2 from matching 12, and
    // only generation 0 is accepted.
    const QRegularExpression reference(
        QStringLiteral("^/EF\\s*<<[^>]*/U?F\\s+%1\\s+0\\s+R").arg(QString::fromLatin1(number)));
    static const QRegularExpression name(QStringLiteral("/U?F\\s*\\(([^)]{1,200})\\)"));
    for (qsizetype at = pdf.indexOf("/EF"); at >= 0; at = pdf.indexOf("/EF", at + 3)) {
        if (!reference.match(QString::fromLatin1(pdf.mid(at, 200))).hasMatch())
            continue;
        // The name may stand before or after "/EF", so the window runs from 1024 bytes before it
        // to 1224 after it, and the first name found there is taken. At offset 500 it covers 0 to
        // 1724.
        const qsizetype from = qMax<qsizetype>(0, at - 1024);
        const QRegularExpressionMatch found
            = name.match(QString::fromLatin1(pdf.mid(from, at - from + 1224)));
        if (found.hasMatch())
            return found.captured(1);
    }
    return {};
}
} // namespace

QList<PdfEmbeddedFile> pdfEmbeddedFiles(const QByteArray &pdf, qint64 limit)
{
    static const QRegularExpression lengthEntry(
        QStringLiteral("/Length\\s+(\\d+)(\\s+\\d+\\s+R)?"));
    QList<PdfEmbeddedFile> files;
    const QByteArray type = "/EmbeddedFile";
    for (qsizetype at = pdf.indexOf(type); at >= 0; at = pdf.indexOf(type, at + type.size())) {
        const qsizetype after = at + type.size();
        if (after < pdf.size() && !isDelimiter(pdf[after]))
            continue; // "/EmbeddedFiles", the name tree
        // The leading blank keeps "endobj" from matching.
        const qsizetype objStart = pdf.lastIndexOf(" obj", at);
        if (objStart < 0 || at - objStart > dictionaryReach)
            continue;
        const qsizetype streamAt = pdf.indexOf("stream", at);
        const qsizetype objEnd = pdf.indexOf("endobj", at);
        // An "endobj" ahead of "stream" means this object carries no stream; the keyword found
        // belongs to a later one.
        if (streamAt < 0 || streamAt - at > dictionaryReach || (objEnd >= 0 && objEnd < streamAt))
            continue;
        const QString dictionary = QString::fromLatin1(pdf.mid(objStart, streamAt - objStart));
        // Six is the length of "stream"; the line break after the keyword is not part of the
        // content.
        qsizetype start = streamAt + 6;
        if (pdf.mid(start, 2) == "\r\n")
            start += 2;
        else if (start < pdf.size() && (pdf[start] == '\n' || pdf[start] == '\r'))
            start += 1;
        qsizetype end = pdf.indexOf("endstream", start);
        if (end < 0)
            continue;
        const QRegularExpressionMatch length = lengthEntry.match(dictionary);
        // The declared length is used only when it is a direct number that stays within
        // "endstream"; in "/Length 15 0 R" the 15 is an object number. With start 1000,
        // "endstream" at 1502 and a length of 500, end becomes 1500, which leaves out the line
        // break before the keyword.
        if (length.hasMatch() && length.captured(2).isEmpty()) {
            const qsizetype declared = length.captured(1).toLongLong();
            if (declared >= 0 && start + declared <= end)
                end = start + declared;
        }
        const QByteArray raw = pdf.mid(start, end - start);
        QByteArray data;
        if (dictionary.contains(QStringLiteral("/FlateDecode"))) {
            try {
                data = platform::inflatedData(raw, limit);
            } catch (const platform::InflateError &) {
                continue;
            }
        } else if (!dictionary.contains(QStringLiteral("/Filter"))) {
            // The inflating branch hands the limit on; unfiltered bytes have to be measured here.
            if (raw.size() > limit)
                continue;
            data = raw;
        } else {
            continue;
        }
        const std::optional<QByteArray> number = objectNumber(pdf, objStart);
        files.append({number ? nameOf(pdf, *number) : QString(), data});
    }
    return files;
}
