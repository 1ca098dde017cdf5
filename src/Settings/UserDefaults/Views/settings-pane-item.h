#pragma once

#include <QIcon>
#include <QString>
#include <functional>

class QWidget;

// One pane of the application settings window: what its toolbar shows and how to build its
// content, which the window makes when the pane is first chosen.
struct SettingsPaneItem
{
    QString identifier;
    QString title; // localised
    QIcon image;
    QString imageDescription; // localised; empty when there is none
    std::function<QWidget *()> makeContent;
};

// The panes in the window's order: General, then Text Recognition.
SettingsPaneItem generalPaneItem();
SettingsPaneItem ocrPaneItem();
