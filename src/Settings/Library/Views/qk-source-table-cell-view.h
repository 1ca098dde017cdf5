#pragma once

#include <QWidget>
#include <memory>

class QCheckBox;
class QLabel;
class SourceSchema;

// One row of the tracked-folders list: the source's image, title and folder path, and the
// "delete after import" switch, which may be turned on only while canDeleteAfterImport()
// allows it. Turning it changes the record; the pane saves.
class QKSourceTableCellView : public QWidget
{
    Q_OBJECT
public:
    explicit QKSourceTableCellView(std::shared_ptr<SourceSchema> source, QWidget *parent = nullptr);

    const std::shared_ptr<SourceSchema> &source() const { return m_source; }
    QCheckBox *deleteButton() const { return m_deleteButton; }
    // Reads the record's values again.
    void reload();
    // The folder path as shown: shortened in the middle when the row is narrow, so that the
    // folder's own name stays in view; the whole path is the tool tip.
    QString shownSubTitle() const;

Q_SIGNALS:
    void deleteAfterImportChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elideSubTitle();

    std::shared_ptr<SourceSchema> m_source;
    QLabel *m_image = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subTitle = nullptr;
    QCheckBox *m_deleteButton = nullptr;
    QString m_fullSubTitle;
};
