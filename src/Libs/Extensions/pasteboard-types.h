#pragma once

#include <QString>

// The pasteboard types the application writes or reads besides the system's own.
namespace PasteboardType {

// The application's document payloads; the three are offered together, and the third is the
// one accepted as a drop.
inline const QString vqFolvara = QStringLiteral("com.parvello.folvara.pasteboard");
inline const QString vqFolvara2 = QStringLiteral("com.parvello.folvara.pasteboard.2");
inline const QString vqFolvara3 = QStringLiteral("com.parvello.folvara.pasteboard.3");
// Records of the invoicing application GrandTotal.
inline const QString vqGrandTotal
    = QStringLiteral("com.mediaatelier.GrandTotal.interchangeRecords");
// Transactions of the banking application MoneyMoney.
inline const QString vqMoneyMoney = QStringLiteral("com.moneymoney-app.pasteboard");

} // namespace PasteboardType
