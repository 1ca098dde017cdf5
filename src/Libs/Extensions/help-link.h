#pragma once

#include <QString>
#include <QStringView>

// The address of a topic of the product's help pages, which user-log entries carry as their
// userInfo so that the log can offer it ("errnotfound", "errchecksum", "icloud").
QString vqHelpLink(QStringView anchor);

// The address of a page of the product's web site ("/help", "/support").
QString vqProductPageAddress(QStringView path);
