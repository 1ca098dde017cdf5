#pragma once

// The windows that scripts/screenshots photographs. Each area registers its windows in a file
// of its own in this folder, with a static `screenshots::Registration`:
//
//     static const screenshots::Registration creationDialog{{
//         QStringLiteral("library-creation-encrypted"),
//         [] { auto dialog = std::make_unique<LibraryCreationDialog>(); ...; return dialog; },
//     }};
//
// The program builds each window anew for every theme and size, shows it, lets it lay out and
// grabs it into "<name>-<theme>-<width>x<height>.png".

#include <QList>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace screenshots {

struct Shot
{
    // The file-name stem: area, window and state, in lower case with hyphens.
    QString name;
    // Builds the window filled and in the state to show; called on the main thread after the
    // theme's palette is set.
    std::function<std::unique_ptr<QWidget>()> make;
    // The sizes to take. Empty: the window's own size when it cannot be resized; otherwise
    // 1280×800, its smallest size and a large one.
    QList<QSize> sizes = {};
    // How long the shown window settles before the picture: layouts, style polish and
    // deferred paints; more for windows that draw or lay out in the background.
    int settleMilliseconds = 150;
};

struct Registration
{
    explicit Registration(Shot shot);
};

const std::vector<Shot> &allShots();

} // namespace screenshots
