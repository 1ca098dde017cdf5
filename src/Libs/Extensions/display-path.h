#pragma once

#include <QString>

// A path as the user log shows it: normalised; inside the cloud drive's folder
// ("com~apple~CloudDocs") "iCloud Drive" and the rest; below the home folder "˜" (U+02DC) and
// the rest; otherwise as it is.
QString vqDisplayPath(const QString &path);
