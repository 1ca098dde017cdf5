#pragma once

#include "Settings/Library/settings-export.h"

#include <QWidget>
#include <map>
#include <memory>

class QKFolvaraLibrary;
class QKTokenSettingsField;
class QKTokenSettingsReadOnlyField;
class QLabel;
class QPushButton;
class SettingsSchema;

// The templates tab: the palette of tokens over the six export templates (file name, the four
// PDF corners, the transfer reason), each a template field bound to its setting, a preview
// with sample values and a reset to its default. The library is held weakly; the fields keep
// editing the settings record they were made with.
class TemplatesSettingsView : public QWidget
{
    Q_OBJECT

public:
    explicit TemplatesSettingsView(const std::shared_ptr<QKFolvaraLibrary> &library,
                                   QWidget *parent = nullptr);

    QKTokenSettingsReadOnlyField *palette() const { return m_palette; }
    // By settings key ("sTemplateExport" …).
    QKTokenSettingsField *fieldFor(const QString &key) const;
    QLabel *previewFor(const QString &key) const;
    QPushButton *resetFor(const QString &key) const;

private:
    std::shared_ptr<SettingsSchema> m_settings;
    QKSettingsExport m_page;
    QKTokenSettingsReadOnlyField *m_palette = nullptr;
    std::map<QString, QKTokenSettingsField *> m_fields;
    std::map<QString, QLabel *> m_previews;
    std::map<QString, QPushButton *> m_resets;
};
