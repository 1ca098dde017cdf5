#pragma once

#include "Platform/Document/document-controller.h"

#include <QString>
#include <QVariantList>
#include <exception>
#include <functional>
#include <memory>

class QKLibraryChooser;

// The application's document controller: exactly one library is open at a time. Before it
// opens a library it closes every open document; while an opening is under way it refuses
// another; it never makes an untitled library. It also holds the policy for the default
// library at start-up: the most recently used library, else the one last asked to open, else
// the chooser window.
//
// Every open, also a refused one, calls its completion once, so a caller's continuation
// always runs; a refusal comes as an error of code refusedCode in errorDomain, which
// presentError() keeps quiet, as the refusal was before. Main thread only.
class QKLibraryController : public platform::DocumentController
{
public:
    // The absolute URL text of the library most recently asked to open, written before the
    // open is tried (so it may name a library whose open failed).
    static inline const QString lastOpenDocumentURLKey
        = QStringLiteral("QKPrefLastOpenDocumentURL");
    static inline const QString errorDomain = QStringLiteral("com.parvello.error");
    // Refusals that are not shown: an untitled library, a second opening at once.
    static constexpr int refusedCode = 1;

    explicit QKLibraryController(DocumentFactory factory,
                                 platform::UserDefaults *defaults = nullptr);

    // The chooser window the shell installs; without one nothing is shown.
    void setChooser(std::shared_ptr<QKLibraryChooser> chooser) { m_chooser = std::move(chooser); }

    void openDocument(const QUrl &url, bool display, const OpenCompletion &completion) override;

    // Never makes a document: throws the refusal (description "Message").
    std::shared_ptr<platform::Document> openUntitledDocumentAndDisplay(bool display);

    // Shows the error: a refusal (code 1, whatever its domain) is neither logged nor shown;
    // any other is logged and shown through the installed alert presenter. Answers whether
    // the error was recovered from, which without recovery options is never.
    bool presentError(const std::exception_ptr &error);

    int currentlyOpening() const { return m_currentlyOpening; }
    void setCurrentlyOpening(int count) { m_currentlyOpening = count; }

    // Makes sure a library is open or opening, then runs `block`: at once when one is open or
    // opening; else opens the first recent library, or the last one asked to open, and runs
    // the block once it is open. Without a library to open, or when the open fails (the error
    // is presented), the chooser is shown and the block does not run.
    void openDefaultDocument(bool display, const std::function<void()> &block = {});

    // One map a recent library, newest first: "title" (the folder name), "path" (the file
    // path) and "url" (the URL), for the chooser's list.
    QVariantList recentDocuments() const;

private:
    std::shared_ptr<QKLibraryChooser> m_chooser;
    int m_currentlyOpening = 0;
};
