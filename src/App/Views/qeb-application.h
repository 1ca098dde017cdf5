#pragma once

#include <QApplication>
#include <functional>

// The application object: an exception that reaches the event loop is logged and reported,
// and the loop goes on with the next event instead of ending the process.
class QebApplication : public QApplication
{
    Q_OBJECT
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override;

    // Runs one delivery; an exception out of it is logged ("Uncatched exception: …" as a
    // warning) and handed to `report` (by default an error report on a worker), and the
    // delivery counts as not handled.
    static bool deliverReporting(const std::function<bool()> &delivery,
                                 const std::function<void(const QString &)> &report = {});
};
