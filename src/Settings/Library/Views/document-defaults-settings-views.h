#pragma once

#include <QWidget>
#include <memory>

class QKFolvaraLibrary;
class QKSegmentedControl;
class QLabel;
class SettingsSchema;
class TaxRateChipsEditor;

// The document defaults of a library, rows of its general settings: the default currency
// (shown only: it is chosen when the library is made), the list of tax rates and the document
// type new documents get. All three edit the shared settings record, so every device sees the
// same values; a change arriving by sync redraws them.

class CurrencySettingsView : public QWidget
{
    Q_OBJECT
public:
    CurrencySettingsView(const std::shared_ptr<QKFolvaraLibrary> &library,
                         std::shared_ptr<SettingsSchema> settings, QWidget *parent = nullptr);
    // The record's currency, else the locale's, else "USD".
    static QString currencyText(const SettingsSchema &settings);
    QLabel *currencyLabel() const { return m_text; }

private:
    std::weak_ptr<QKFolvaraLibrary> m_library;
    std::shared_ptr<SettingsSchema> m_settings;
    QLabel *m_text = nullptr;
};

class TaxRatesSettingsView : public QWidget
{
    Q_OBJECT
public:
    TaxRatesSettingsView(const std::shared_ptr<QKFolvaraLibrary> &library,
                         std::shared_ptr<SettingsSchema> settings, const QString &newTaxRate = {},
                         QWidget *parent = nullptr);
    TaxRateChipsEditor *editor() const { return m_editor; }

private:
    void refreshRates();

    std::weak_ptr<QKFolvaraLibrary> m_library;
    std::shared_ptr<SettingsSchema> m_settings;
    TaxRateChipsEditor *m_editor = nullptr;
};

class DoctypeViewSettingsView : public QWidget
{
    Q_OBJECT
public:
    DoctypeViewSettingsView(const std::shared_ptr<QKFolvaraLibrary> &library,
                            std::shared_ptr<SettingsSchema> settings, QWidget *parent = nullptr);
    QKSegmentedControl *segments() const { return m_segments; }

private:
    std::weak_ptr<QKFolvaraLibrary> m_library;
    std::shared_ptr<SettingsSchema> m_settings;
    QKSegmentedControl *m_segments = nullptr;
};
