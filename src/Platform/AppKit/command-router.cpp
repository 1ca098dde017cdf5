/*
 * Finds who gets a command by walking an ordered list of objects. chain() builds the list afresh
 * on each call, targetFor() picks the first object in it that handles the command, and validate()
 * and perform() both rest on that choice. A RoutedAction enters perform() when triggered, and
 * install() makes a menu run validateMenu() before it shows.
 */
#include "Platform/AppKit/command-router.h"

#include <QApplication>
#include <QMenu>
#include <QWidget>

namespace platform {

namespace {
CommandTarget *asTarget(QObject *object)
{
    // CommandTarget is no QObject, so this casts across to the object's other base; a plain widget
    // gives null and is passed over.
    return dynamic_cast<CommandTarget *>(object);
}

void appendOnce(QList<QObject *> &chain, QObject *object)
{
    // Keeps the first place of an object met twice, such as a controller that is also a
    // supplemental target.
    if (object && !chain.contains(object))
        chain.append(object);
}
} // namespace

SupplementalTargets *SupplementalTargets::of(QWidget *window)
{
    if (!window)
        return nullptr;
    if (auto *targets
        = window->findChild<SupplementalTargets *>(QString(), Qt::FindDirectChildrenOnly))
        return targets;
    // Created on first use as the window's child, so it ends with the window.
    return new SupplementalTargets(window);
}

void SupplementalTargets::addObject(QObject *target)
{
    if (target && !allObjects().contains(target))
        m_targets.append(target);
}

void SupplementalTargets::removeObject(QObject *target)
{
    m_targets.removeAll(QPointer<QObject>(target));
}

QList<QObject *> SupplementalTargets::allObjects() const
{
    QList<QObject *> objects;
    for (const QPointer<QObject> &target : m_targets) {
        // Destroyed targets leave null pointers in the list, which are left out here.
        if (target)
            objects.append(target.data());
    }
    return objects;
}

CommandRouter &CommandRouter::shared()
{
    static CommandRouter router;
    return router;
}

void CommandRouter::setLibraryTargetProvider(LibraryTargetProvider provider)
{
    m_libraryTarget = std::move(provider);
}

void CommandRouter::setApplicationTarget(QObject *target)
{
    m_applicationTarget = target;
}

QList<QObject *> CommandRouter::chain(QWidget *window, QWidget *first) const
{
    // A given first widget decides the window, whatever the caller passed.
    if (first)
        window = first->window();
    if (!window)
        window = QApplication::activeWindow();
    QList<QObject *> chain;
    QWidget *focus = first ? first : window ? window->focusWidget() : QApplication::focusWidget();
    if (!focus)
        focus = window;
    for (QWidget *at = focus; at; at = at->parentWidget()) {
        appendOnce(chain, at);
        appendOnce(chain, at->property("folvaraController").value<QObject *>());
        // Stops at the window, so that parents beyond it do not join the chain.
        if (at == window)
            break;
    }
    if (window) {
        if (auto *targets
            = window->findChild<SupplementalTargets *>(QString(), Qt::FindDirectChildrenOnly))
            for (QObject *target : targets->allObjects())
                appendOnce(chain, target);
    }
    if (m_libraryTarget)
        appendOnce(chain, m_libraryTarget(window));
    appendOnce(chain, m_applicationTarget);
    return chain;
}

CommandTarget *CommandRouter::targetFor(const QString &command, QWidget *window,
                                        QWidget *first) const
{
    for (QObject *object : chain(window, first)) {
        // Handling alone decides: if this target then refuses the command, no further one is
        // tried.
        if (CommandTarget *target = asTarget(object); target && target->handlesCommand(command))
            return target;
    }
    return nullptr;
}

bool CommandRouter::validate(const QString &command, QAction *item, QWidget *window,
                             QWidget *first) const
{
    CommandTarget *target = targetFor(command, window, first);
    return target && target->validateCommand(command, item);
}

bool CommandRouter::perform(const QString &command, QObject *sender, QWidget *window,
                            QWidget *first) const
{
    CommandTarget *target = targetFor(command, window, first);
    // Validated again, since the state may have changed after the menu showed. A sender that is no
    // QAction arrives as a null item.
    if (!target || !target->validateCommand(command, qobject_cast<QAction *>(sender)))
        return false;
    target->performCommand(command, sender);
    return true;
}

void CommandRouter::validateMenu(QMenu *menu, QWidget *window) const
{
    for (QAction *item : menu->actions()) {
        if (auto *routed = qobject_cast<RoutedAction *>(item))
            routed->setEnabled(validate(routed->command(), routed, window, routed->responder()));
        if (QMenu *submenu = item->menu())
            validateMenu(submenu, window);
    }
}

void CommandRouter::install(QMenu *menu) const
{
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] { validateMenu(menu); });
}

RoutedAction::RoutedAction(const QString &text, QString command, QObject *parent)
    : QAction(text, parent), m_command(std::move(command))
{
    // A destroyed responder reads as null, and the command then starts from the focus widget.
    connect(this, &QAction::triggered, this,
            [this] { CommandRouter::shared().perform(m_command, this, nullptr, m_responder); });
}

} // namespace platform
