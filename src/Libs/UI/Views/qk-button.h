#pragma once

#include <QPushButton>

// A push button that always takes part in keyboard navigation.
class QKButton : public QPushButton
{
    Q_OBJECT
public:
    explicit QKButton(QWidget *parent = nullptr) : QPushButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
    }
};
