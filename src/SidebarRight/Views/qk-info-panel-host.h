#pragma once

class QWidget;

// What the info panel hands to the pane that holds it (its reference or parent controller):
// the pane sits above the panel and makes it, so the panel reaches it only through here.
// Main thread only.
class QKInfoPanelHost
{
public:
    virtual ~QKInfoPanelHost() = default;

    // The panel's date field, tinted while the pointer is over a found date; none while the
    // panel shows no date.
    virtual void setDateTextField(QWidget *field) = 0;
};
