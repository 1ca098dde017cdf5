#pragma once

#include <QString>

// A path as the user log shows it: normalised; inside the cloud drive's folder
// ("com~apple~CloudDocs") "iCloud Drive" and the rest; the home folder and below it "~" and
// the rest, which a shell reads back (a sibling such as "/home/userx" is not below it);
// otherwise as it is.
QString vqDisplayPath(const QString &path);
