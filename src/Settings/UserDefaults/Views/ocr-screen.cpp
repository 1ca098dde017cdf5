/*
 * Builds the Text Recognition pane. The constructor without a list asks the recognition for its
 * languages and delegates to the other, which fills the menu, binds it and the three options to
 * m_defaults, and lays them out in two sections. The list is read once, so languages that become
 * available later appear only in a new pane.
 */
#include "Settings/UserDefaults/Views/ocr-screen.h"

#include "Import/OCR/vq-vision-ocr.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Settings/UserDefaults/Views/defaults-binding.h"
#include "Settings/UserDefaults/Views/settings-container.h"
#include "Settings/UserDefaults/vision-language-name.h"

#include <QCheckBox>
#include <QComboBox>
#include <QVBoxLayout>

using platform::lc;

namespace {

QStringList recognitionLanguages()
{
    const QStringList languages = VqVisionOCR::availableLanguages();
    vqLog().debug(QStringLiteral("Recognition languages: ") + languages.join(QStringLiteral(", ")));
    return languages;
}

} // namespace

OcrScreen::OcrScreen(QWidget *parent) : OcrScreen(recognitionLanguages(), parent) { }

// The condition is evaluated before the move, so the list is still intact when tested. An empty
// one becomes "en-US" alone, and the menu has at least one item.
OcrScreen::OcrScreen(QStringList languages, QWidget *parent)
    : QWidget(parent),
      m_languages(languages.isEmpty() ? QStringList {defaultVisionLanguage} : std::move(languages))
{
    auto *container = new SettingsContainer(contentWidth, this);

    m_language = new QComboBox(container);
    m_language->setAccessibleName(lc(QStringLiteral("g.ocr.sectionLanguage")));
    // The display name is only shown; the code is the item's data, which the binding compares and
    // stores. The menu must be filled before it is bound, or the stored language would not be
    // found.
    for (const QString &code : std::as_const(m_languages))
        m_language->addItem(vqVisionLanguageDisplayName(code), code);
    bindDefault(m_language, m_defaults.visionLanguage);
    auto *languageBox = new QWidget(container);
    auto *languageLayout = new QVBoxLayout(languageBox);
    languageLayout->setContentsMargins(0, 0, 0, 6);
    languageLayout->addWidget(m_language, 0, Qt::AlignLeft);
    container->addSection(lc(QStringLiteral("g.ocr.sectionLanguage")), languageBox);

    m_guess = new QCheckBox(lc(QStringLiteral("g.ocr.guessLanguage")), container);
    m_best = new QCheckBox(lc(QStringLiteral("g.ocr.bestRecognition")), container);
    m_correction = new QCheckBox(lc(QStringLiteral("g.ocr.languageCorrection")), container);
    // The options are independent: none of them enables or changes another control here.
    bindDefault(m_guess, m_defaults.visionGuessLanguage);
    bindDefault(m_best, m_defaults.visionBestRecognition);
    bindDefault(m_correction, m_defaults.visionLanguageCorrection);
    auto *options = new QWidget(container);
    auto *optionsLayout = new QVBoxLayout(options);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    optionsLayout->setSpacing(6);
    for (QCheckBox *option : {m_guess, m_best, m_correction})
        optionsLayout->addWidget(option);
    container->addSection(lc(QStringLiteral("g.ocr.sectionOptions")), options);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container);
}
