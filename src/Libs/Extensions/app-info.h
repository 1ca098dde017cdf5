#pragma once

#include <QString>

// The application's name ("App" when it has none) and version text ("0.0" when it has none).
QString vqAppName();
QString vqAppVersion();

// True when the version text contains the letter "b" (2.1b3); otherwise the user default
// "Beta" (absent reads as false).
bool vqIsBeta();
