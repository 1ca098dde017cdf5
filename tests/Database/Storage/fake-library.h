/*
 * Gives storage tests a library document over a plain folder, whose presenter can be taken away
 * while the document lives on.
 */
#pragma once

#include "Database/Storage/storage-document.h"
#include "Database/Storage/sync-presenter.h"

#include <QString>

// Stands in for the open library document: a folder and its presenter.
class FakeLibrary : public VqStorageDocument
{
public:
    explicit FakeLibrary(const QString &folder)
        : m_url(QUrl::fromLocalFile(folder)), m_presenter(VqSyncPresenter::create(m_url))
    { }

    std::optional<QUrl> fileURL() const override { return m_url; }
    std::shared_ptr<VqSyncPresenter> presenter() const override { return m_presenter; }

    void dropPresenter() { m_presenter.reset(); }

private:
    // Must stay declared before m_presenter, whose initialiser reads it.
    std::optional<QUrl> m_url;
    std::shared_ptr<VqSyncPresenter> m_presenter;
};
