/*
 * Turns XML bytes into nested maps and lists, or into a sentence that says why they were refused.
 * readXmlTree checks the total size first, then lets oversizedStartTag scan the raw bytes, and
 * only then starts the parser. During parsing, a stack holds one Open for each element whose end
 * tag is still to come. An end tag turns the top entry into a finished map, which joins its
 * parent's children or, with the stack empty, becomes the root.
 */
#include "Javascript/xml-tree-reader.h"

#include <QXmlStreamReader>
#include <optional>
#include <vector>

namespace {
// Children and text are gathered beside the map and put into it by closed(); a list inside a
// QVariantMap would have to be taken out and stored back for every child.
struct Open
{
    QVariantMap element;
    QVariantList children;
    QString text;
};

// The end of the markup that starts at `from` and ends with `terminator` (past it), or the
// end of the data.
qsizetype skipPast(const QByteArray &data, qsizetype from, const char *terminator)
{
    // Without a terminator the result is the data's size, from which the caller's next search
    // finds nothing, so the scan ends. For "<!--a-->" the search starts at 4, finds "-->" at 5 and
    // returns 8.
    const qsizetype at = data.indexOf(terminator, from);
    return at < 0 ? data.size() : at + qsizetype(qstrlen(terminator));
}

// The first start tag beyond the tag limits, as the reason for refusing the XML; a single pass
// over the bytes that skips comments, CDATA sections, processing instructions and
// declarations, and counts an attribute for each "=" outside quoted values.
std::optional<QString> oversizedStartTag(const QByteArray &data, const XmlTreeLimits &limits)
{
    qsizetype i = 0;
    while ((i = data.indexOf('<', i)) >= 0) {
        const QByteArrayView rest = QByteArrayView(data).sliced(i);
        if (rest.startsWith("<!--")) {
            i = skipPast(data, i + 4, "-->");
            continue;
        }
        if (rest.startsWith("<![CDATA[")) {
            i = skipPast(data, i + 9, "]]>");
            continue;
        }
        if (rest.startsWith("<?")) {
            i = skipPast(data, i + 2, "?>");
            continue;
        }
        // These hold no attributes to count, so one step past the "<" is enough for the search to
        // reach the next one.
        if (rest.startsWith("<!") || rest.startsWith("</")) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        int attributes = 0;
        char quote = 0;
        for (++i; i < data.size(); ++i) {
            // Tested before the byte is looked at, so a tag that never closes is cut off too. With
            // a limit of 65536, a ">" at offset 65535 still passes.
            if (i - start >= limits.maxTagBytes)
                return QStringLiteral("The XML file has a start tag longer than %1 bytes")
                    .arg(limits.maxTagBytes);
            const char c = data[i];
            // Inside a quoted value ">" and "=" are plain content, and only the same kind of quote
            // ends it: a="x='1'>" counts as one attribute.
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            } else if (c == '=' && ++attributes > limits.maxAttributes) {
                return QStringLiteral("The XML file has an element with more than %1 attributes")
                    .arg(limits.maxAttributes);
            }
        }
    }
    return std::nullopt;
}

QVariantMap closed(Open &open)
{
    // White space between child elements adds no "text" entry, but text with any content is stored
    // untrimmed. "children" is present even when the list is empty.
    if (!open.text.trimmed().isEmpty())
        open.element.insert(QStringLiteral("text"), open.text);
    open.element.insert(QStringLiteral("children"), open.children);
    return open.element;
}
} // namespace

std::variant<QVariantMap, QString> readXmlTree(const QByteArray &data, const XmlTreeLimits &limits)
{
    if (data.size() > limits.maxBytes) {
        return QStringLiteral("The XML file of %1 bytes is larger than the %2 MB that are read")
            .arg(data.size())
            .arg(limits.maxBytes / (1024 * 1024));
    }
    if (const std::optional<QString> reason = oversizedStartTag(data, limits))
        return *reason;
    QXmlStreamReader reader(data);
    // With namespaces processed, name() is the part after the prefix, so an element written
    // "cbc:ID" is stored as "ID" and its prefix shows only through "ns".
    reader.setNamespaceProcessing(true);
    std::vector<Open> stack;
    std::optional<QVariantMap> root;
    qint64 elements = 0;
    // An error ends this loop as well as the end of the document does, so hasError() has to be
    // asked after it.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return QStringLiteral(
                "The XML file has a document type declaration, which e-invoices never have; it "
                "is not read, so that no entity is expanded or fetched");
        case QXmlStreamReader::EntityReference:
            return QStringLiteral("The XML file refers to an undeclared entity &%1;")
                .arg(reader.name().toString());
        case QXmlStreamReader::StartElement: {
            if (++elements > limits.maxElements)
                return QStringLiteral("The XML file has more than %1 elements")
                    .arg(limits.maxElements);
            // The stack does not yet hold the new element: with a limit of 100 and 100 elements
            // open, the 101st level is refused.
            if (qsizetype(stack.size()) >= limits.maxDepth)
                return QStringLiteral("The XML file nests elements deeper than %1 levels")
                    .arg(limits.maxDepth);
            Open open;
            open.element.insert(QStringLiteral("name"), reader.name().toString());
            open.element.insert(QStringLiteral("ns"), reader.namespaceUri().toString());
            // Keys are local names, so of two attributes that differ only in their prefix the
            // later one stays.
            QVariantMap attributes;
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                attributes.insert(attribute.name().toString(), attribute.value().toString());
            open.element.insert(QStringLiteral("attributes"), attributes);
            stack.push_back(std::move(open));
            break;
        }
        // The text of one element can arrive in several pieces, before, between and after its
        // children, so it is appended. Outside the root there is no element to take it.
        case QXmlStreamReader::Characters:
            if (!stack.empty())
                stack.back().text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            // The parser reports an end tag only for an element it has started, so the stack
            // cannot be empty here.
            QVariantMap element = closed(stack.back());
            stack.pop_back();
            if (stack.empty())
                root = std::move(element);
            else
                stack.back().children.append(element);
            break;
        }
        default:
            break;
        }
    }
    // Asked before the root is looked at: content after the root's end tag is an error that
    // appears when root is already set, and such a file is refused too.
    if (reader.hasError()) {
        return QStringLiteral("The XML file is malformed at line %1, column %2: %3")
            .arg(reader.lineNumber())
            .arg(reader.columnNumber())
            .arg(reader.errorString());
    }
    if (!root)
        return QStringLiteral("The file holds no XML element");
    return *root;
}
