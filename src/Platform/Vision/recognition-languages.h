#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// The recognition models and the languages they stand for. A language is named by its
// identifier ("en-US", "de-DE", "zh-Hans"); a model by the engine's name for it ("eng", "deu").

// The folder of the models: $TESSDATA_PREFIX when set, else the system's model folder.
QString recognitionModelFolder();

// The installed models that recognise a language, sorted by name.
QStringList installedRecognitionModels();

// The model of a language; "de", "de-DE", "de_AT" all give "deu". None when no model is known
// for the language.
std::optional<QString> recognitionModelForLanguage(const QString &identifier);

// The identifier that stands for a model ("deu" gives "de-DE"); none for an unknown model.
std::optional<QString> languageForRecognitionModel(const QString &model);

} // namespace platform
