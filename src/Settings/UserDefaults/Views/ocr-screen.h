#pragma once

#include "Settings/UserDefaults/vq-defaults.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;

// The Text Recognition pane: the language to recognise, from the languages the installed
// recognition models cover ("en-US" alone when there are none), and three options. Every
// control stores its user default at once.
class OcrScreen : public QWidget
{
    Q_OBJECT

public:
    explicit OcrScreen(QWidget *parent = nullptr);
    // With the languages given, as the recognition would report them.
    explicit OcrScreen(QStringList languages, QWidget *parent = nullptr);

    static constexpr int contentWidth = 600;
    static inline const QString defaultVisionLanguage = QStringLiteral("en-US");

    const QStringList &languages() const { return m_languages; }
    QComboBox *languageMenu() const { return m_language; }
    QCheckBox *guessLanguageSwitch() const { return m_guess; }
    QCheckBox *bestRecognitionSwitch() const { return m_best; }
    QCheckBox *languageCorrectionSwitch() const { return m_correction; }

private:
    const VqDefaults m_defaults;
    QStringList m_languages;
    QComboBox *m_language = nullptr;
    QCheckBox *m_guess = nullptr;
    QCheckBox *m_best = nullptr;
    QCheckBox *m_correction = nullptr;
};
