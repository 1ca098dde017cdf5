#pragma once

#include <QComboBox>

// A pop-up whose items titled "---" show as separators, each time it opens (layouts and code
// add such items at any time). Takes part in keyboard navigation. Main thread only.
class QKPopUpButton : public QComboBox
{
    Q_OBJECT
public:
    explicit QKPopUpButton(QWidget *parent = nullptr);
    // Turns the "---" items into separators now.
    void menuNeedsUpdate();
    void showPopup() override;
};
