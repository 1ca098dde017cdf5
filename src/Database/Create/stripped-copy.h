#pragma once

#include <QUrl>
#include <QtGlobal>
#include <memory>
#include <optional>

class QKFolvaraLibrary;

// A stripped copy: a new workspace with one new client whose only transaction holds the
// library's present records (deleted ones left out, archived ones kept), in their change
// form, and the document files they refer to, numbered from 0 under the new client (a
// document's file before its original file). Records of kinds without a change form, among
// them the watched folders, are not carried, so a copy never watches this device's folders.
// The records are read through a private child of the library's main context and the files
// through the documents' asset reader, so only files whose bytes match their reference are
// copied; a file that cannot be had is left out of its record and counted.
//
// The copy is written like a new library (vqWriteNewLibrary): a copy that fails leaves
// nothing behind and is never opened; its error is logged and shown.
struct StrippedCopyResult
{
    qint64 records = 0;
    qint64 copiedFiles = 0;
    qint64 droppedFiles = 0; // references left out because their file could not be had
};

// Writes the copy; throws what vqWriteNewLibrary throws. On the import queue.
StrippedCopyResult vqWriteStrippedCopy(QKFolvaraLibrary &library, const QUrl &at,
                                       bool stripOriginalAssets, std::optional<QString> password);

// The copy job of the library's import queue: nothing when the library is gone, an info line
// when it is closing, a warning without a main context. On success the copy is opened when
// `openAfter` (through libraryOpener()) and dropped files are reported with an alert; a failure
// is shown with an alert and nothing is opened.
void createStrippedCopy(const std::weak_ptr<QKFolvaraLibrary> &library, const QUrl &at,
                        bool openAfter, bool stripOriginalAssets,
                        const std::optional<QString> &password);
