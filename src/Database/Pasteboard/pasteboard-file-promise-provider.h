#pragma once

#include "Database/Pasteboard/pasteboard-item.h"

#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

class QKFolvaraLibrary;

// An error of the promise delegate: its domain, code and description.
struct VqPromiseError
{
    QString domain;
    int code = 0;
    QString description;
};

// The writer of one dragged or copied document: it promises a PDF file named after the
// document and offers, on the first document of a set, the own type's three generations.
// A value; it reaches its library weakly, so a writer left on the clipboard after the library
// closed writes nothing.
class VqPasteboardFilePromiseProvider
{
public:
    // The type of the promised file.
    static inline const QString fileType = QStringLiteral("com.adobe.pdf");

    VqPasteboardFilePromiseProvider(std::optional<VqPasteboardItem> userInfo,
                                    std::weak_ptr<QKFolvaraLibrary> library);

    const std::optional<VqPasteboardItem> &userInfo() const { return m_userInfo; }
    std::shared_ptr<QKFolvaraLibrary> library() const { return m_library.lock(); }

    // "text/uri-list" (the promised file), then the own types newest first and the file URL.
    QStringList writableTypes() const;
    // For an own type the parsed JSON of its generation, for "text/uri-list" the temporary
    // copy's URL; nothing when the item, the field or a parsable text is missing.
    QVariant propertyListForType(const QString &type) const;

private:
    std::optional<VqPasteboardItem> m_userInfo;
    std::weak_ptr<QKFolvaraLibrary> m_library;
};

// The writers of one drag or one copy as one pasteboard. Its formats are "text/uri-list" and
// the own types the first writer carries. The own types hand out their JSON text as written;
// "text/uri-list" writes every promised file when first asked (into a folder of its own in the
// writing library's temporary folder) and lists the files that could be written. Main thread.
class VqPasteboardMimeData : public QMimeData
{
    Q_OBJECT
public:
    explicit VqPasteboardMimeData(std::vector<VqPasteboardFilePromiseProvider> writers);

    const std::vector<VqPasteboardFilePromiseProvider> &writers() const { return m_writers; }
    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

    // The promised files, written on the first call; later calls answer the same list.
    QList<QUrl> promisedFileUrls() const;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    std::optional<QByteArray> ownTypeBytes(const QString &type) const;

    std::vector<VqPasteboardFilePromiseProvider> m_writers;
    mutable std::optional<QList<QUrl>> m_promisedFiles;
};
