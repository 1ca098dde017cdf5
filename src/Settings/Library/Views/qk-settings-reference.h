#pragma once

#include "Libs/UI/Views/vq-view-controller-base.h"

class QKTokenSettingsField;
class QKTokenSettingsReadOnlyField;
class QPushButton;

// The reference-number template of the library settings: a palette of the two values a
// reference can hold (the counter and today's date), the template field bound to the
// library's reference template, and a reset to the single counter token.
class QKSettingsReference : public VqViewControllerBase
{
    Q_OBJECT

public:
    using VqViewControllerBase::VqViewControllerBase;

    // Writes the default template. On the main thread into the main context, saved with the
    // library's usual saving; from another thread through a private child context whose save
    // brings it into the main context (a child left unsaved would lose it). Nothing without a
    // library or with its database closed.
    void doReset();

    QKTokenSettingsReadOnlyField *referenceSamples() const { return m_samples; }
    QKTokenSettingsField *templateField() const { return m_field; }
    QPushButton *resetButton() const { return m_reset; }

protected:
    QWidget *loadView() override;

private:
    QKTokenSettingsReadOnlyField *m_samples = nullptr;
    QKTokenSettingsField *m_field = nullptr;
    QPushButton *m_reset = nullptr;
};
