#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <variant>

// Reads outside XML (e-invoices) into a value tree for the scripts, refusing what could make
// the reading slow, huge or reach outside: documents beyond the size limit, any document type
// declaration (so no entity of any kind is ever expanded or fetched), nesting beyond the depth
// limit, more elements than the element limit, and start tags with more attributes or bytes
// than the tag limits (checked before parsing: QXmlStreamReader's duplicate-attribute check
// takes time that grows with the square of their number). QXmlStreamReader does the parsing; it
// never loads external resources.
//
// An element is {"name": local name, "ns": namespace URI, "attributes": {local name: value},
// "text": its character data (CDATA included) when that is not only white space,
// "children": [elements]}.
struct XmlTreeLimits
{
    qint64 maxBytes = 16 * 1024 * 1024;
    int maxDepth = 100;
    qint64 maxElements = 200000;
    int maxAttributes = 256; // on one element, namespace declarations included
    qint64 maxTagBytes = 64 * 1024; // of one start tag, from "<" to ">"
};

// The root element, or the reason the XML was refused, in words for a log and an alert.
std::variant<QVariantMap, QString> readXmlTree(const QByteArray &data,
                                               const XmlTreeLimits &limits = {});
