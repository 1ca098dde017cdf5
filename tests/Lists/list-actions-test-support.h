#pragma once

#include "Database/Schema/settings-schema.h"
#include "Export/export-test-support.h"
#include "Lists/document-list-action-host.h"
#include "Settings/Library/Token/default-templates.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace listtest {

using Documents = QKDocumentListActionHost::Documents;

// The page count of a PDF file as poppler reads it, so that a file we write opens in other
// readers too; -1 when it cannot be read.
inline int popplerPageCount(const QString &path)
{
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {path});
    if (!pdfinfo.waitForFinished(30000) || pdfinfo.exitCode() != 0)
        return -1;
    const auto match = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"),
                                          QRegularExpression::MultilineOption)
                           .match(QString::fromUtf8(pdfinfo.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

inline int popplerPageCount(const QByteArray &pdf)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("read.pdf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return -1;
    file.close();
    return popplerPageCount(file.fileName());
}

// The list as the actions see it: a selection and the listed documents of a real library,
// with the questions answered by the test.
class TestHost : public QKDocumentListActionHost
{
public:
    std::shared_ptr<QKFolvaraLibrary> library() const override { return owner; }
    Documents selectedDocuments() const override { return selection; }
    Documents arrangedDocuments() const override { return arranged; }
    void selectDocuments(const Documents &documents) override
    {
        selection = documents;
        ++selectionChanges;
    }
    QObject *window() const override
    {
        return hasWindow ? const_cast<QObject *>(&m_window) : nullptr;
    }
    void endEditing() override { ++editingEnded; }
    void ask(const QString &title, const QString &message, const QStringList &buttons,
             std::function<void(int)> answer) override
    {
        questions.append({title, message, buttons});
        answer(choice);
    }
    void inform(const QString &title, const QString &message) override
    {
        informed.append(title + QLatin1Char('|') + message);
    }

    struct Question
    {
        QString title;
        QString message;
        QStringList buttons;
    };

    std::shared_ptr<QKFolvaraLibrary> owner;
    Documents selection;
    Documents arranged;
    bool hasWindow = true;
    int choice = 0; // the button the user picks
    int selectionChanges = 0;
    int editingEnded = 0;
    QList<Question> questions;
    QStringList informed;

private:
    QObject m_window;
};

// A library of our own code with documents made as imports make them, and the list on it.
class ListLibrary : public exporttest::ExportLibrary
{
public:
    ListLibrary()
    {
        host.owner = library;
        // References as a new library numbers them: the counter alone.
        settings()->setSTemplateReference(defaultCounterTemplate());
    }

    std::shared_ptr<SettingsSchema> settings() const { return library->settingsShare(); }

    // The documents, listed in this order.
    Documents list(const QList<exporttest::DocumentSpec> &specs)
    {
        host.arranged = addDocuments(specs);
        return host.arranged;
    }
    void select(const Documents &documents) { host.selection = documents; }

    // A record of another kind (a contact, category or tag) with a title.
    QString insertRecord(const QString &entity, const QString &title)
    {
        const QString uid = vqUUID();
        const auto record = library->mainContext()->insertNewObject(entity);
        record->setValue(u"uid", uid);
        record->setValue(u"title", title);
        library->mainContext()->save();
        return uid;
    }

    std::shared_ptr<DocumentSchema> document(const QString &uid) const
    {
        return vqGetRecordIncludingDeleted<DocumentSchema>(library->mainContext().get(), uid);
    }

    TestHost host;
};

} // namespace listtest
