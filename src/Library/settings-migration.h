#pragma once

#include <QUrl>

class LocalSchema;
class SettingsSchema;

// Moves the options of a migrated first-generation library, kept in its "Settings.plist" and
// in this machine's user defaults, into the library's settings record and this device's local
// record, sets the five feature switches the first generation lacked, marks the settings as
// migrated ("sDidMigrateFromPlist", synchronised, so the first device to open the library does
// it once), saves the records' context and, once that save succeeded, deletes "Settings.plist"
// (a failed save keeps it for the next opening). Does nothing without both records, after a
// migration, or without a readable "Settings.plist" in `libraryFolder`. Answers whether it
// migrated. Runs on the records' queue.
bool vqMigrateSettingsFromPlist(SettingsSchema *settings, LocalSchema *local,
                                const QUrl &libraryFolder);
