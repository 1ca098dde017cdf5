#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;

// A row of mutually exclusive segments, one of which is always selected: the picker of a small
// fixed set of choices (filters, modes). Left and right arrows move the selection while it has
// focus. Main thread only.
class QKSegmentedControl : public QWidget
{
    Q_OBJECT

public:
    explicit QKSegmentedControl(const QStringList &titles, QWidget *parent = nullptr);

    int selectedIndex() const { return m_selected; }
    // Out-of-range indexes are ignored; selecting the current segment emits nothing.
    void setSelectedIndex(int index);
    int count() const;
    QString titleAt(int index) const;

Q_SIGNALS:
    void selectedIndexChanged(int index);
    // The user chose a segment (click or arrow key), the selected one included.
    void segmentActivated(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QButtonGroup *m_group = nullptr;
    int m_selected = 0;
};
