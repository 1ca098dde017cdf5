#pragma once

#include <QWidget>
#include <memory>

class QKFolvaraLibrary;
class QKFolvaraWindowController;

namespace screenshots {

// The library window of a shot, for a library at /home/ada/Office.folvara-space that is never
// read. The window lies in this host, which the program deletes and which takes the controller
// (and with it the window) along; the host holds the library. Loaded, the window shows the
// source list and the document list as the application's start-up installs them.
class LibraryWindowHost : public QWidget
{
public:
    enum class State { loading, loaded };

    explicit LibraryWindowHost(State state = State::loading);
    ~LibraryWindowHost() override;

    QKFolvaraWindowController *controller() const { return m_controller; }

private:
    std::shared_ptr<QKFolvaraLibrary> m_library;
    QKFolvaraWindowController *m_controller;
};

} // namespace screenshots
