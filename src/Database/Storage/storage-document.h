#pragma once

#include <QUrl>
#include <memory>
#include <optional>

class VqSyncPresenter;

// The open library document as its storage sees it; the library document implements it. The
// storage holds it weakly, so a closed library makes its storage unavailable.
class VqStorageDocument
{
public:
    virtual ~VqStorageDocument() = default;

    // The library folder, or none.
    virtual std::optional<QUrl> fileURL() const = 0;
    // The library's folder presenter, or none once it is gone.
    virtual std::shared_ptr<VqSyncPresenter> presenter() const = 0;
};
