#pragma once

#include "App/qeb-bundle-info.h"

#include <QWidget>

class QPushButton;

// The application's About window: icon, name, version (a click copies it), the legal notice
// and the links to the privacy policy and the terms of service. Fixed at 400 × 400; one per
// process (the menu command keeps it). Main thread.
class QKAboutWindow : public QWidget
{
    Q_OBJECT
public:
    static inline const QString privacyPolicyPage
        = QStringLiteral("https://www.folvara.com/privacy/");
    static inline const QString termsPage = QStringLiteral("https://www.folvara.com/terms/");

    explicit QKAboutWindow(QebBundleInfo bundle, QWidget *parent = nullptr);

    // "Version 2.1 (345)"; "Unknown" for a missing value.
    static QString versionLabel(const QebBundleInfo &bundle);
    // "Version 2.1+345", what a click on the label copies.
    static QString versionCopyText(const QebBundleInfo &bundle);

    QPushButton *versionButton() const { return m_versionButton; }
    // Centred on the screen, in front and active.
    void showCentered();
    // Clears the clipboard and puts the version text on it.
    void copyVersion();

private:
    QebBundleInfo m_bundle;
    QPushButton *m_versionButton = nullptr;
};
