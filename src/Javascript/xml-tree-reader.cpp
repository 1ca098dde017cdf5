#include "Javascript/xml-tree-reader.h"

#include <QXmlStreamReader>
#include <optional>
#include <vector>

namespace {
struct Open
{
    QVariantMap element;
    QVariantList children;
    QString text;
};

QVariantMap closed(Open &open)
{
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
    QXmlStreamReader reader(data);
    reader.setNamespaceProcessing(true);
    std::vector<Open> stack;
    std::optional<QVariantMap> root;
    qint64 elements = 0;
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
            if (qsizetype(stack.size()) >= limits.maxDepth)
                return QStringLiteral("The XML file nests elements deeper than %1 levels")
                    .arg(limits.maxDepth);
            Open open;
            open.element.insert(QStringLiteral("name"), reader.name().toString());
            open.element.insert(QStringLiteral("ns"), reader.namespaceUri().toString());
            QVariantMap attributes;
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                attributes.insert(attribute.name().toString(), attribute.value().toString());
            open.element.insert(QStringLiteral("attributes"), attributes);
            stack.push_back(std::move(open));
            break;
        }
        case QXmlStreamReader::Characters:
            if (!stack.empty())
                stack.back().text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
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
