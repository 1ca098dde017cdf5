/*
 * Converts compression presets to JSON and back, and keeps the process-wide list of them behind a
 * mutex. Each text table serves both directions, so what encodeJSON writes for an enumeration is
 * what fromJSON looks up again. Decoding runs from decodeList through fromJSON to the vqJSON
 * helpers and reports bad input by throwing. The mutex covers the list only; the presets in it are
 * shared pointers, so a change to one is seen by everyone who holds it.
 */
#include "Libs/PDF/smart-pdf-squeeze-mode.h"

#include "Libs/Extensions/json-decode.h"
#include "Libs/Extensions/json-error.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/Extensions/localization.h"

#include <QMutex>
#include <array>
#include <utility>

namespace {

// A value without a row gives a null string, so a new enumerator needs its row in the table as
// well.
template<class E, std::size_t N>
QString textOf(const std::array<std::pair<E, const char *>, N> &table, E value)
{
    for (const auto &[key, text] : table) {
        if (key == value)
            return QString::fromLatin1(text);
    }
    return {};
}

// The match is exact and case-sensitive: "graytones" is found, "Graytones" is not.
template<class E, std::size_t N>
std::optional<E> caseOf(const std::array<std::pair<E, const char *>, N> &table, const QString &text)
{
    for (const auto &[key, name] : table) {
        if (text == QLatin1String(name))
            return key;
    }
    return std::nullopt;
}

// These texts are the stored form. After changing one, JSON that holds the old text no longer
// decodes.
constexpr std::array<std::pair<SmartPDFSqueezeColors, const char *>, 3> colorsTexts {{
    {SmartPDFSqueezeColors::colors, "colors"},
    {SmartPDFSqueezeColors::graytones, "graytones"},
    {SmartPDFSqueezeColors::blackAndWhite, "blackAndWhite"},
}};
constexpr std::array<std::pair<SmartPDFSqueezeMethod, const char *>, 2> methodTexts {{
    {SmartPDFSqueezeMethod::best, "best"},
    {SmartPDFSqueezeMethod::original, "original"},
}};
constexpr std::array<std::pair<SmartPDFSqueezePresetModes, const char *>, 3> presetTexts {{
    {SmartPDFSqueezePresetModes::strong, "strong"},
    {SmartPDFSqueezePresetModes::medium, "medium"},
    {SmartPDFSqueezePresetModes::low, "low"},
}};

// A text that no row knows is thrown as a type mismatch naming the key and the value found, so
// callers handle one kind of failure.
template<class E, std::size_t N>
E requiredCase(const QVariantMap &object, const QString &key,
               const std::array<std::pair<E, const char *>, N> &table)
{
    const auto value = caseOf(table, vqJSONRequiredText(object, key));
    if (!value)
        vqThrowJSONTypeMismatch(key, object.value(key));
    return *value;
}

// Must be held around every use of presetList(). It is not recursive, so code that already holds
// it must not call presets(), setPresets() or preset().
QMutex presetsLock;

// Built on first use; function-local so concurrent first uses initialise it once.
QList<SmartPDFSqueezeMode::Ptr> &presetList()
{
    static QList<SmartPDFSqueezeMode::Ptr> list = SmartPDFSqueezeMode::builtInPresets();
    return list;
}

} // namespace

QString smartPDFSqueezeColorsText(SmartPDFSqueezeColors colors)
{
    return textOf(colorsTexts, colors);
}

std::optional<SmartPDFSqueezeColors> smartPDFSqueezeColorsFromText(const QString &text)
{
    return caseOf(colorsTexts, text);
}

QString smartPDFSqueezeMethodText(SmartPDFSqueezeMethod method)
{
    return textOf(methodTexts, method);
}

std::optional<SmartPDFSqueezeMethod> smartPDFSqueezeMethodFromText(const QString &text)
{
    return caseOf(methodTexts, text);
}

QString smartPDFSqueezePresetModesText(SmartPDFSqueezePresetModes mode)
{
    return textOf(presetTexts, mode);
}

std::optional<SmartPDFSqueezePresetModes> smartPDFSqueezePresetModesFromText(const QString &text)
{
    return caseOf(presetTexts, text);
}

SmartPDFSqueezeMode::SmartPDFSqueezeMode(QString id, QString title, qint64 dpi, qint64 quality,
                                         SmartPDFSqueezeColors colors, SmartPDFSqueezeMethod method)
    : m_id(std::move(id)), m_title(std::move(title)), m_dpi(dpi), m_quality(quality),
      m_colors(colors), m_method(method)
{ }

// Written by hand because QJsonObject would sort the keys. The values come from the virtual
// getters, so a subclass that overrides one writes its own value.
QByteArray SmartPDFSqueezeMode::encodeJSON() const
{
    const QString text = QStringLiteral("{\"id\":") + vqJSONQuoted(id())
        + QStringLiteral(",\"title\":") + vqJSONQuoted(title()) + QStringLiteral(",\"dpi\":")
        + QString::number(dpi()) + QStringLiteral(",\"quality\":") + QString::number(quality())
        + QStringLiteral(",\"colors\":") + vqJSONQuoted(smartPDFSqueezeColorsText(colors()))
        + QStringLiteral(",\"method\":") + vqJSONQuoted(smartPDFSqueezeMethodText(method()))
        + QLatin1Char('}');
    return text.toUtf8();
}

// Keys are read one after another, so the first bad one decides the error. Keys other than these
// six are ignored.
SmartPDFSqueezeMode::Ptr SmartPDFSqueezeMode::fromJSON(const QVariantMap &object)
{
    QString id = vqJSONRequiredText(object, QStringLiteral("id"));
    QString title = vqJSONRequiredText(object, QStringLiteral("title"));
    const qint64 dpi = vqJSONRequiredInteger(object, QStringLiteral("dpi"));
    const qint64 quality = vqJSONRequiredInteger(object, QStringLiteral("quality"));
    const auto colors = requiredCase(object, QStringLiteral("colors"), colorsTexts);
    const auto method = requiredCase(object, QStringLiteral("method"), methodTexts);
    return std::make_shared<SmartPDFSqueezeMode>(std::move(id), std::move(title), dpi, quality,
                                                 colors, method);
}

QList<SmartPDFSqueezeMode::Ptr> SmartPDFSqueezeMode::decodeList(QByteArrayView json)
{
    const QVariant document = vqJSONParse(json);
    // Valid JSON with another root, such as a single preset object, is rejected too. An empty
    // array is accepted and gives an empty list.
    if (document.typeId() != QMetaType::QVariantList)
        vqThrowJSONTypeMismatch(QString(), document);
    QList<Ptr> result;
    for (const QVariant &element : document.toList())
        result.append(fromJSON(vqJSONAsObject(element)));
    return result;
}

QList<SmartPDFSqueezeMode::Ptr> SmartPDFSqueezeMode::builtInPresets()
{
    // The id comes from the same table as the enumeration texts, so preset("strong") finds the
    // first entry. The title is localised here and kept as plain text, so it does not follow a
    // later change of language.
    const auto make
        = [](SmartPDFSqueezePresetModes id, const char *title, qint64 dpi, qint64 quality) {
              return std::make_shared<SmartPDFSqueezeMode>(
                  smartPDFSqueezePresetModesText(id), vqLocalized(QString::fromLatin1(title)), dpi,
                  quality, SmartPDFSqueezeColors::colors, SmartPDFSqueezeMethod::best);
          };
    return {make(SmartPDFSqueezePresetModes::strong, "Strong Compression", 72, 25),
            make(SmartPDFSqueezePresetModes::medium, "Medium Compression", 144, 50),
            make(SmartPDFSqueezePresetModes::low, "Low Compression", 300, 75)};
}

QList<SmartPDFSqueezeMode::Ptr> SmartPDFSqueezeMode::presets()
{
    QMutexLocker locker(&presetsLock);
    // The returned copy is made before the locker releases the mutex, so a caller can iterate over
    // it while setPresets() replaces the list.
    return presetList();
}

void SmartPDFSqueezeMode::setPresets(QList<Ptr> presets)
{
    QMutexLocker locker(&presetsLock);
    // If this is the first use, the built-in presets are made and then replaced at once. Presets
    // dropped from the list live on while someone else still holds them.
    presetList() = std::move(presets);
}

SmartPDFSqueezeMode::Ptr SmartPDFSqueezeMode::preset(const QString &id)
{
    // Works on the copy from presets(), so the mutex is already free while the ids are compared.
    for (const Ptr &candidate : presets()) {
        if (candidate->id() == id)
            return candidate;
    }
    return nullptr;
}
