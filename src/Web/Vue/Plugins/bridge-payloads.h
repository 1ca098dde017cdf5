#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// The typed objects inside the bridge's texts. JSON keys are the field names. Reading is
// strict (an integer must be a number without a fraction, a truth value true or false; an
// optional field may be missing or null; unknown keys are ignored) and throws BridgError:
// "Invalid JSON string" without text, "Decoding error: " and the reason otherwise. Writing
// leaves absent optional fields out and writes empty lists and objects as [] and {}.

// Page to application.
struct BridgeOnReadyInfo
{
    qint64 version = 0;
    QString app;
    static BridgeOnReadyInfo fromJSONString(const std::optional<QString> &text);
};

struct BridgeOnOpenUrlInfo
{
    QString url;
    static BridgeOnOpenUrlInfo fromJSONString(const std::optional<QString> &text);
};

struct BridgeOnOpenAssetInfo
{
    QString url;
    static BridgeOnOpenAssetInfo fromJSONString(const std::optional<QString> &text);
};

struct BridgeOnSelectTreeItemInfo
{
    QString id;
    std::optional<QString> type;
    bool alt = false;
    static BridgeOnSelectTreeItemInfo fromJSONString(const std::optional<QString> &text);
    QString description() const;
};

// Application to page; toJSONString() is pretty-printed.
struct NativeInfo
{
    QString osVersion;
    QString clientId;
    QString deviceId;
    QString toJSONString() const;
};

struct BridgeEmitDashboardSelectionChangedInfo
{
    QStringList items;
    QStringList itemsPrevious;
    std::optional<QString> title;
    QString toJSONString() const;
};

struct BridgeEmitUpdateHistoryInfo
{
    QString id;
    QString toJSONString() const;
};

struct BridgeEnvResponse
{
    QString did;
    QString cid;
    QString currencyCode;
    QString locale;
    QString language;
    QString region;
    // The marks the program's amounts are written with.
    QString decimalSeparator;
    QString groupingSeparator;
    QString minusSign;
    // The program's one date style, as Unicode patterns with the names they write, so that
    // the page writes what the widgets write.
    QString shortDatePattern;
    QString dateTimePattern;
    QStringList monthSymbols;
    QStringList shortMonthSymbols;
    QStringList amPmSymbols;
    qint64 firstDayOfWeek = 1;
    bool uses24HourClock = true;
    bool appearanceIsLiquidGlass = false;
    QString appearanceMode;
    QHash<QString, QString> systemColors;

    QString toJSONString() const;
    // The compact form that the route "GET_/env" answers.
    QByteArray toCompactJSON() const;
    static BridgeEnvResponse fromJSONString(const std::optional<QString> &text);
    bool operator==(const BridgeEnvResponse &) const = default;
};
