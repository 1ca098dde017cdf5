#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The attribute names of every record class ("SettingsSchema" → its attributes, inherited ones
// first), read from the application's data model at first use and kept for the process, so
// that the keys written into transactions by hand are checked against the one description of
// the records. Empty when the model cannot be loaded (logged). Safe on any thread.
const QHash<QString, QStringList> &schemaAttributeNames();

// The key, unchanged; logs the error "Invalid key name <key>" first when the record class has
// no such attribute (or is not in the model). A wrong key is still used, so the mistake shows
// in the log and not as a lost value.
QString sname(const QString &key); // SettingsSchema
QString lname(const QString &key); // LocalSchema
