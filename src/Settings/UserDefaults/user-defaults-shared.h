#pragma once

#include "Platform/Foundation/user-defaults.h"

#include <QString>

// The application's user-default keys. Layout-state keys stay with their subsystems; "Debug"
// is the logger's.
namespace DefaultsKey {

inline const QString appUserDefaultsVersion = QStringLiteral("AppUserDefaultsVersion");
inline const QString sidebarVisible = QStringLiteral("SidebarVisible");
inline const QString visionLanguage = QStringLiteral("VisionLanguage");
inline const QString visionGuessLanguage = QStringLiteral("VisionGuessLanguage");
inline const QString visionBest = QStringLiteral("VisionBest");
inline const QString visionLangCorrection = QStringLiteral("VisionLangCorrection");
inline const QString screenshotOrderOut = QStringLiteral("ScreenshotOrderOut");
inline const QString squeezeMode = QStringLiteral("SqueezeMode");
inline const QString squeezeModeDefinitions = QStringLiteral("SqueezeModeDefinitions");
inline const QString limitPageSize = QStringLiteral("LimitPageSize");
inline const QString insertNewPagesOnTop = QStringLiteral("InsertNewPagesOnTop");
inline const QString saveAsPDFA = QStringLiteral("SaveAsPDFA");
inline const QString saveAsPDFLinearized = QStringLiteral("SaveAsPDFLinearized");
inline const QString recoCurrency = QStringLiteral("recoCurrency");
inline const QString recoPlainNumbers = QStringLiteral("recoPlainNumbers");
inline const QString recoPages = QStringLiteral("recoPages");
inline const QString showUnconfirmed = QStringLiteral("ShowUnconfirmed");
inline const QString showWindowTitle = QStringLiteral("showWindowTitle");
inline const QString reminderActive = QStringLiteral("ReminderActive");
inline const QString reminderEndOf = QStringLiteral("ReminderEndOf");
inline const QString reminderPeriod = QStringLiteral("ReminderPeriod");
inline const QString qkPDFAutoScales = QStringLiteral("QKPDFAutoScales");
inline const QString qkPDFDisplayMode = QStringLiteral("QKPDFDisplayMode");
// The keys the PDF view keeps its zoom and page layout under.
inline const QString pdfAutoScales = QStringLiteral("PDFAutoScales");
inline const QString pdfDisplayMode = QStringLiteral("PDFDisplayMode");
inline const QString beta = QStringLiteral("Beta");
inline const QString automaticallyUpdate = QStringLiteral("SUAutomaticallyUpdate");
inline const QString logVerbose = QStringLiteral("LogVerbose");
inline const QString syncIgnoreTimeInterval = QStringLiteral("SyncIgnoreTimeInterval");
inline const QString syncIgnoreFileChanges = QStringLiteral("SyncIgnoreFileChanges");
inline const QString syncIgnoreWindowActive = QStringLiteral("SyncIgnoreWindowActive");
inline const QString full = QStringLiteral("full");
inline const QString logFilterExcludeStrings = QStringLiteral("LogFilterExcludeStrings");
inline const QString webappUseLocalhost = QStringLiteral("WebappUseLocalhost");
inline const QString replaceClassic = QStringLiteral("ReplaceClassic");
// The switch that turns the system's new window appearance off for this application. The
// original platform names it; this system has no such appearance and keeps the setting under
// a name of its own.
inline const QString appearanceOptOut = QStringLiteral("DisableNewSystemAppearance");
inline const QString storageFileWrapper = QStringLiteral("StorageFileWrapper");
inline const QString tempFolderCleanup = QStringLiteral("TempFolderCleanup");
inline const QString observedFoldersEnabled = QStringLiteral("ObservedFoldersEnabled");
inline const QString webserverEnabled = QStringLiteral("WebserverEnabled");
inline const QString webserverPort = QStringLiteral("WebserverPort");
inline const QString cid = QStringLiteral("cid");
// True: web pages and mails are printed to PDF without their background colours and images.
inline const QString emailNoBackground = QStringLiteral("EmailNoBackground");
// The exchange-rate endpoint: its base address, access token (never logged) and the currency
// its rate tables count in.
inline const QString exchangeRateServiceUrl = QStringLiteral("ExchangeRateServiceURL");
inline const QString exchangeRateAccessToken = QStringLiteral("ExchangeRateAccessToken");
inline const QString exchangeRateBaseCurrency = QStringLiteral("ExchangeRateBaseCurrency");

// The services outside the program, each a setting so that a build carries no address of its
// own; empty (the default) sends nothing.
inline const QString crashReportEndpoint = QStringLiteral("CrashReportEndpoint");
inline const QString crashReportProjectURL = QStringLiteral("CrashReportProjectURL");
inline const QString supportServiceHost = QStringLiteral("SupportServiceHost");
inline const QString supportFormIdentifier = QStringLiteral("SupportFormIdentifier");
inline const QString updateServerHost = QStringLiteral("UpdateServerHost");
} // namespace DefaultsKey

// Logs, at the info level, the effective values of the keys that describe the page and
// recognition set-up, one line each ("  key = value", "nil" for none).
void dump(const platform::UserDefaults &defaults);
