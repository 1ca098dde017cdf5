#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <vector>

// The settings that layout files give a class by key ("bgcolor", "minleft"): one table per
// class of keys (compared without regard to case) and their setters. Code sets them with
// apply(); a layout's dynamic properties reach the same table through applyProperties().
template<class Owner>
class LayoutKeyTable
{
public:
    using Setter = std::function<void(Owner &, const QVariant &)>;
    struct Entry
    {
        std::vector<QString> keys;
        Setter setter;
    };

    LayoutKeyTable(std::initializer_list<Entry> entries) : m_entries(entries) { }

    // False for a key outside the table and for a missing value: the caller reports those as
    // undefined keys.
    bool apply(Owner &owner, const QString &key, const QVariant &value) const
    {
        if (!value.isValid() || value.isNull())
            return false;
        for (const Entry &entry : m_entries) {
            for (const QString &candidate : entry.keys) {
                if (candidate.compare(key, Qt::CaseInsensitive) == 0) {
                    entry.setter(owner, value);
                    return true;
                }
            }
        }
        return false;
    }

    // Every dynamic property of `object` that the table knows; the others are left alone.
    void applyProperties(Owner &owner, const QObject &object) const
    {
        for (const QByteArray &name : object.dynamicPropertyNames())
            apply(owner, QString::fromUtf8(name), object.property(name.constData()));
    }

private:
    std::vector<Entry> m_entries;
};
