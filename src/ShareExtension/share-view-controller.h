#pragma once

#include "ShareExtension/share-extension-context.h"

#include <QDialog>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUrl>
#include <QVariantList>
#include <optional>

class QLabel;
class QPlainTextEdit;

// The compose sheet of folvara-share: the note, what is shared, Cancel and Post (Ctrl+Return
// posts, Escape cancels). Posting packs the attachments into a new hand-over package,
//
//   <new uid>.folvara-package/Files/...   one file per attachment delivered as a file
//   <new uid>.folvara-package/Info.plist  {"note", "urls", "items"} (XML property list)
//
// in a new 0700 folder of the user's cache, and opens the package with the folvara program
// beside this one (else on PATH), which imports it. Nothing here removes the package.
//
// Names in "Files" are reserved under one lock, the ".raw" fallback's included, so that loads
// finishing at the same time never write over each other. An "Info.plist" that cannot be
// written is an error the user is told of, and the application is not opened on a package it
// would import nothing from.
//
// Threads: the sheet, sendToFolvara() and the finishing steps run on the main thread; the loads
// and prepareSharedObject() on the controller's pool, several at once.
class ShareViewController : public QDialog
{
    Q_OBJECT

public:
    explicit ShareViewController(ShareExtensionContext *context, QWidget *parent = nullptr);
    ~ShareViewController() override;

    ShareExtensionContext *extensionContext() const { return m_context; }

    void viewDidLoad();
    bool isContentValid() const;
    void didSelectPost();
    // Posts with this note (none: the default note), whatever the field holds.
    void postNote(const std::optional<QString> &note);
    void didSelectCancel();

    // The typed note; none while the field is empty.
    std::optional<QString> contentText() const;
    void setContentText(const QString &text);

    void sendToFolvara(const QList<ShareExtensionItem> &items, const std::optional<QString> &note);
    std::optional<QString> prepareSharedObject(const std::optional<QString> &error,
                                               const QString &fileExtension,
                                               const QString &fileFolder,
                                               const std::optional<QUrl> &url);
    void completeRequest(ShareExtensionContext::Outcome outcome);

    // The identifier and extension chosen for an attachment, by the first rule it conforms to:
    // PDF, image, e-mail, mail-application message, URL; none for anything else.
    struct Choice
    {
        std::optional<QString> identifier;
        QString extension;
    };
    static Choice chooseRepresentation(const ShareItemProvider &provider);

    // "a.b.c" → "a.b"; "" without a dot.
    static QString applicationBundleIdentifier(const QString &ownIdentifier);
    // The program that answers to an application identifier: the executable named by its last
    // component beside this program, else on PATH; none when there is neither.
    static std::optional<QString> applicationForBundleIdentifier(const QString &identifier);

Q_SIGNALS:
    // The package of a post, once "Info.plist" is written or has failed (tests wait for it).
    void packageFinished(const QString &packageFolder);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void finish(const std::optional<QString> &note, const QString &packageFolder,
                const QVariantList &items);
    void tellUser(const QString &message);
    QString reservedName(const QString &fileFolder, const QString &stem, const QString &extension);

    ShareExtensionContext *m_context;
    QPlainTextEdit *m_note = nullptr;
    QLabel *m_attachments = nullptr;
    QThreadPool m_loads;
    bool m_posted = false;

    QMutex m_lock; // guards the two sets below
    QSet<QString> m_urls;
    QSet<QString> m_reservedNames; // file names in "Files", taken or being written
};
