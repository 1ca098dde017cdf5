#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

// Compression presets: the resolution a rebuilt page image is reduced to and the JPEG quality
// it is encoded with. Presets are shared by reference between the process-wide list and the
// page metadata that names one.

enum class SmartPDFSqueezeColors { colors, graytones, blackAndWhite };
enum class SmartPDFSqueezeMethod { best, original };
// The ids of the built-in presets.
enum class SmartPDFSqueezePresetModes { strong, medium, low };

QString smartPDFSqueezeColorsText(SmartPDFSqueezeColors colors);
std::optional<SmartPDFSqueezeColors> smartPDFSqueezeColorsFromText(const QString &text);
QString smartPDFSqueezeMethodText(SmartPDFSqueezeMethod method);
std::optional<SmartPDFSqueezeMethod> smartPDFSqueezeMethodFromText(const QString &text);
QString smartPDFSqueezePresetModesText(SmartPDFSqueezePresetModes mode);
std::optional<SmartPDFSqueezePresetModes> smartPDFSqueezePresetModesFromText(const QString &text);

class SmartPDFSqueezeMode
{
public:
    using Ptr = std::shared_ptr<SmartPDFSqueezeMode>;

    SmartPDFSqueezeMode(QString id, QString title, qint64 dpi, qint64 quality,
                        SmartPDFSqueezeColors colors, SmartPDFSqueezeMethod method);
    virtual ~SmartPDFSqueezeMode() = default;

    const QString &id() const { return m_id; }
    virtual QString title() const { return m_title; }
    virtual void setTitle(const QString &title) { m_title = title; }
    virtual qint64 dpi() const { return m_dpi; }
    virtual void setDpi(qint64 dpi) { m_dpi = dpi; }
    // JPEG quality in percent; encoders receive quality / 100.
    virtual qint64 quality() const { return m_quality; }
    virtual void setQuality(qint64 quality) { m_quality = quality; }
    // Stored and exchanged only; nothing acts on the colour treatment or the method.
    virtual SmartPDFSqueezeColors colors() const { return m_colors; }
    virtual void setColors(SmartPDFSqueezeColors colors) { m_colors = colors; }
    virtual SmartPDFSqueezeMethod method() const { return m_method; }
    virtual void setMethod(SmartPDFSqueezeMethod method) { m_method = method; }

    // Presets are the same preset when their ids are equal, whatever else they hold.
    bool operator==(const SmartPDFSqueezeMode &other) const { return m_id == other.m_id; }

    // The JSON object "id", "title", "dpi", "quality", "colors", "method", in this key order.
    virtual QByteArray encodeJSON() const;
    // Requires all six keys with their types and known enumeration texts. Throws VqJSONError.
    static Ptr fromJSON(const QVariantMap &object);
    // A JSON array of presets; any element that does not decode fails the whole array.
    static QList<Ptr> decodeList(QByteArrayView json);

    // The process-wide list; its first use builds "strong", "medium" and "low".
    static QList<Ptr> presets();
    // Replaces the list as a whole (once, during start-up).
    static void setPresets(QList<Ptr> presets);
    // The first preset in the list with the id; none when no preset has it.
    static Ptr preset(const QString &id);
    // The three built-in presets, freshly made, in list order.
    static QList<Ptr> builtInPresets();

private:
    const QString m_id;
    QString m_title;
    qint64 m_dpi;
    qint64 m_quality;
    SmartPDFSqueezeColors m_colors;
    SmartPDFSqueezeMethod m_method;
};
