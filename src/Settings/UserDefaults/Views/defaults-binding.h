#pragma once

#include "Platform/Foundation/app-storage.h"

#include <QAbstractButton>
#include <QComboBox>

// Two-way bindings of controls to user defaults: a change of the control stores at once, and
// a change of the key from anywhere (another pane, another window) shows in the control. The
// connections end with the control.

inline void bindDefault(QAbstractButton *toggle, const platform::AppStorage<bool> &storage)
{
    toggle->setCheckable(true);
    toggle->setChecked(storage.value());
    QObject::connect(toggle, &QAbstractButton::toggled, toggle, [storage](bool on) {
        if (storage.value() != on)
            storage.setValue(on);
    });
    QObject::connect(&storage.store(), &platform::UserDefaults::valueChanged, toggle,
                     [toggle, storage](const QString &key) {
                         if (key == storage.key())
                             toggle->setChecked(storage.value());
                     });
}

// The menu's items carry the stored values as their data. A stored value that no item has
// leaves the menu showing nothing chosen, and the value stays stored.
template<class T>
void bindDefault(QComboBox *menu, const platform::AppStorage<T> &storage)
{
    auto show = [menu, storage] {
        menu->setCurrentIndex(menu->findData(QVariant::fromValue(storage.value())));
    };
    show();
    QObject::connect(menu, &QComboBox::activated, menu, [menu, storage](int index) {
        const QVariant chosen = menu->itemData(index);
        if (chosen.isValid())
            storage.setValue(chosen.value<T>());
    });
    QObject::connect(&storage.store(), &platform::UserDefaults::valueChanged, menu,
                     [show, storage](const QString &key) {
                         if (key == storage.key())
                             show();
                     });
}
