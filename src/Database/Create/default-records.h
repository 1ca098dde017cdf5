#pragma once

#include <QVariantList>

class StateCreate;

// The two records every new library starts with, as change objects of its first transaction:
// the library's settings record (the fixed settings uid, the state's currency and tax rates,
// which info fields show, the starting recognition switches, the default templates in the
// user's current language), then this device's local record (the device id and name, PDF and
// spreadsheet export on). Reads only the state's currency and tax rates. "_v", "_deleted" and
// "created" are added when the transaction is built.
QVariantList newLibraryDefaultRecords(const StateCreate &state);
