#pragma once

#include "Platform/Foundation/decimal.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

// A value that recognition found on a PDF page, as the overlay buttons carry it to the detail
// pane and the context menu. Elements hold values only; whoever receives one decides by its
// class what to highlight or set. Always made with their values (no empty element exists).
class QKFoundElement
{
public:
    virtual ~QKFoundElement() = default;

    // The found text of an IBAN, VAT ID or identifier; none for amounts and dates.
    const std::optional<QString> &string() const { return m_string; }

protected:
    explicit QKFoundElement(std::optional<QString> string) : m_string(std::move(string)) { }

private:
    std::optional<QString> m_string;
};

class QKFoundIdentifier : public QKFoundElement
{
public:
    explicit QKFoundIdentifier(QString string) : QKFoundElement(std::move(string)) { }
};

class QKFoundIBAN : public QKFoundElement
{
public:
    explicit QKFoundIBAN(QString string) : QKFoundElement(std::move(string)) { }
};

class QKFoundVatId : public QKFoundElement
{
public:
    explicit QKFoundVatId(QString string) : QKFoundElement(std::move(string)) { }
};

class QKFoundDate : public QKFoundElement
{
public:
    explicit QKFoundDate(std::optional<QDateTime> date)
        : QKFoundElement(std::nullopt), m_date(std::move(date))
    { }
    const std::optional<QDateTime> &date() const { return m_date; }

private:
    std::optional<QDateTime> m_date;
};

class QKFoundNumber : public QKFoundElement
{
public:
    explicit QKFoundNumber(std::optional<platform::Decimal> decimalNumber)
        : QKFoundElement(std::nullopt), m_decimalNumber(std::move(decimalNumber))
    { }
    const std::optional<platform::Decimal> &decimalNumber() const { return m_decimalNumber; }

private:
    std::optional<platform::Decimal> m_decimalNumber;
};

using QKFoundElementPtr = std::shared_ptr<QKFoundElement>;
