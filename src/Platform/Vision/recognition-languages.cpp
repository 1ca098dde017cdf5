/*
 * Ties languages to recognition models through one fixed table, read in both directions. A
 * language identifier is cut into subtags and looked up for its model; a model name is looked up
 * for the identifier that stands for it. The listing of installed models uses the second lookup as
 * its filter, so a model file without a row in the table is not reported even when it lies in the
 * folder.
 */
#include "Platform/Vision/recognition-languages.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace platform {

namespace {

struct LanguageModel
{
    const char *language; // primary language subtag, with the script where it picks the model
    const char *identifier; // what the recogniser's callers name the language by
    const char *model;
};

// The language column must stay lower case with a hyphen, since lookups compare against a lowered
// key. Several languages may share a model: both "nb" and "no" lead to "nor", and as both rows
// carry "nb-NO", the way back is the same from either.
constexpr LanguageModel languageModels[] = {
    {"en", "en-US", "eng"},
    {"de", "de-DE", "deu"},
    {"fr", "fr-FR", "fra"},
    {"it", "it-IT", "ita"},
    {"es", "es-ES", "spa"},
    {"pt", "pt-BR", "por"},
    {"nl", "nl-NL", "nld"},
    {"da", "da-DK", "dan"},
    {"sv", "sv-SE", "swe"},
    {"nb", "nb-NO", "nor"},
    {"no", "nb-NO", "nor"},
    {"fi", "fi-FI", "fin"},
    {"pl", "pl-PL", "pol"},
    {"cs", "cs-CZ", "ces"},
    {"hu", "hu-HU", "hun"},
    {"tr", "tr-TR", "tur"},
    {"ru", "ru-RU", "rus"},
    {"uk", "uk-UA", "ukr"},
    {"ja", "ja-JP", "jpn"},
    {"ko", "ko-KR", "kor"},
    {"th", "th-TH", "tha"},
    {"vi", "vi-VT", "vie"},
    {"zh-hant", "zh-Hant", "chi_tra"},
    {"zh", "zh-Hans", "chi_sim"},
};

} // namespace

QString recognitionModelFolder()
{
    // A variable that is set but empty counts as unset and gives the built-in folder.
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    return prefix.isEmpty() ? QStringLiteral(FOLVARA_TESSDATA_DIR) : prefix;
}

QStringList installedRecognitionModels()
{
    QStringList result;
    const QDir folder(recognitionModelFolder());
    for (const QFileInfo &file : folder.entryInfoList({QStringLiteral("*.traineddata")},
                                                      QDir::Files | QDir::Readable, QDir::Name)) {
        // The orientation and script detection model recognises no language.
        if (languageForRecognitionModel(file.completeBaseName()))
            result.append(file.completeBaseName());
    }
    return result;
}

std::optional<QString> recognitionModelForLanguage(const QString &identifier)
{
    // Splitting an empty identifier still yields one empty subtag, so subtags[0] exists; the empty
    // key is then passed over below.
    const QStringList subtags
        = identifier.toLower().split(QRegularExpression(QStringLiteral("[-_]")));
    const QString withScript = subtags.size() > 1 ? subtags[0] + u'-' + subtags[1] : QString();
    // The longer key goes first, or "zh-Hant-TW" would stop at "zh" and get "chi_sim" instead of
    // "chi_tra". "de-AT" finds no row as "de-at" and falls back to "de", which gives "deu".
    for (const QString &key : {withScript, subtags[0]}) {
        for (const LanguageModel &entry : languageModels) {
            if (!key.isEmpty() && key == QLatin1String(entry.language))
                return QString::fromLatin1(entry.model);
        }
    }
    return std::nullopt;
}

std::optional<QString> languageForRecognitionModel(const QString &model)
{
    for (const LanguageModel &entry : languageModels) {
        if (model == QLatin1String(entry.model))
            return QString::fromLatin1(entry.identifier);
    }
    return std::nullopt;
}

} // namespace platform
