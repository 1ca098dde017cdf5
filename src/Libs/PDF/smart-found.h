#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// Found content: the text found on the pages of a document, where it stands and on a page of
// which size. The one exchange form between what produces positioned text (extraction from PDF
// pages, text recognition) and what consumes it (the recognition script, the invisible text
// layer, the overlay buttons of the PDF view).
//
// Plain values; every field may be without a value. Lengths are PDF points of the page's
// media box. A box has a top-left origin: x is the left edge in PDF page space, y is
// H - y_pdf - h (H the media-box height, y_pdf the bottom edge in page space), w and h its
// size; nothing is rounded.
//
// JSON form: each field under its name, a field without a value left out (neither key nor
// null). Reading takes a missing key or null as no value and ignores keys that are not fields;
// a value of the wrong JSON type fails the record and everything that holds it. decode()
// throws VqJSONError then; encode() throws VqJSONError (invalidValue) when a number is not
// finite, since such a record has no JSON form.

// A rectangle that found content can hold and draw: finite numbers, width and height above 0.
bool isUsableFoundRect(const QRectF &rect);

struct SmartFoundSize
{
    std::optional<double> h;
    std::optional<double> w;

    SmartFoundSize() = default;
    SmartFoundSize(double width, double height) : h(height), w(width) { }

    // None unless both fields are set.
    std::optional<QSizeF> toSize() const;

    static SmartFoundSize decode(const QVariant &json, const QStringList &codingPath = {});
    QVariant encode() const;
};

struct SmartFoundBox
{
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> w;
    std::optional<double> h;

    // None unless all four fields are set.
    std::optional<QRectF> toRect() const;

    static SmartFoundBox decode(const QVariant &json, const QStringList &codingPath = {});
    QVariant encode() const;
};

struct SmartFoundFont
{
    std::optional<QString> name;
    std::optional<double> size;
    std::optional<bool> bold;
    std::optional<bool> caps;
    std::optional<bool> italic;
    std::optional<bool> mono;
    std::optional<bool> serif;
    std::optional<bool> underline;

    static SmartFoundFont decode(const QVariant &json, const QStringList &codingPath = {});
    QVariant encode() const;
};

struct SmartFoundItem
{
    std::optional<SmartFoundBox> box;
    std::optional<SmartFoundFont> font;
    std::optional<QString> text;
    std::optional<double> bl; // carried, never interpreted
    std::optional<double> cf; // carried, never interpreted

    SmartFoundItem() = default;
    SmartFoundItem(QString text, SmartFoundBox box) : box(box), text(std::move(text)) { }

    static SmartFoundItem decode(const QVariant &json, const QStringList &codingPath = {});
    QVariant encode() const;
};

struct SmartFoundPage
{
    std::optional<SmartFoundSize> size;
    std::optional<QList<SmartFoundItem>> items;
    std::optional<QList<SmartFoundFont>> fonts;
    std::optional<double> dpi;

    static SmartFoundPage decode(const QVariant &json, const QStringList &codingPath = {});
    QVariant encode() const;

    // From UTF-8 JSON; none when decoding fails (logged as a warning "Thrown error: ...").
    static std::optional<SmartFoundPage> from(const QByteArray &jsonData);
    // Compact, or pretty with sorted keys and "/" unescaped; none when encoding fails
    // (logged as a warning).
    std::optional<QByteArray> toData(bool pretty = false) const;
    // The text of toData(pretty); "{}" when encoding fails.
    QString toString(bool pretty = false) const;
};

struct SmartFoundDocument
{
    std::optional<QString> author;
    std::optional<QString> creator;
    std::optional<QString> source; // "pdf" for documents built from a PDF
    std::optional<QString> text;
    std::optional<QList<SmartFoundPage>> pages;

    static SmartFoundDocument decode(const QVariant &json, const QStringList &codingPath = {});
    QVariant encode() const;

    // As on SmartFoundPage.
    static std::optional<SmartFoundDocument> from(const QByteArray &jsonData);
    std::optional<QByteArray> toData(bool pretty = false) const;
    QString toString(bool pretty = false) const;
};

// A recognised value of a recognition result.
struct SmartFoundFeature
{
    std::optional<SmartFoundBox> box;
    std::optional<double> score;
    std::optional<QString> string; // the value as found
    std::optional<QString> type; // the kind of value, as the recognition script names it

    static SmartFoundFeature decode(const QVariant &json, const QStringList &codingPath = {});
    QVariant encode() const;
};

// A recognition result.
struct SmartFoundExtraction
{
    std::optional<QList<SmartFoundFeature>> features;
    std::optional<QString> text;

    static SmartFoundExtraction decode(const QVariant &json, const QStringList &codingPath = {});
    QVariant encode() const;
};
