#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

// How far the arrival of an asset's file from the cloud drive has come.
enum class VqAssetLoadingState { none = 0, loading = 1, failed = 2 };

// The state of a raw value; none for a value outside 0 to 2.
std::optional<VqAssetLoadingState> vqAssetLoadingStateFromRaw(int raw);

// The process-wide loading states and download watches, by asset URL text as documents store
// it, so documents sharing an asset share one state and one watch. Safe on any thread; its
// lock is never held while a handler runs. Watch handlers run on the main thread.
namespace VqAssetLoading {

// The wait for a download before the state becomes failed.
inline constexpr std::chrono::milliseconds defaultDownloadTimeout {30'000};
void setDownloadTimeout(std::chrono::milliseconds timeout); // tests only

VqAssetLoadingState state(const QString &assetUrl);
bool hasState(const QString &assetUrl);
void setState(const QString &assetUrl, VqAssetLoadingState state);
// Returns the asset to none, as a retry does.
void removeState(const QString &assetUrl);

// Ends an older watch of the asset and watches the file: `onChange` for each change of it,
// `onTimeout` once when the timeout passes first (the watch has then ended). False, with a
// warning, when the file cannot be watched.
bool startWatch(const QString &assetUrl, const QUrl &fileUrl, std::function<void()> onChange,
                std::function<void()> onTimeout);
void stopWatch(const QString &assetUrl);
bool isWatching(const QString &assetUrl);

} // namespace VqAssetLoading
