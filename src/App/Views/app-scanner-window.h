#pragma once

#include "App/cocoa-app-delegate.h"

#include <memory>

// The scanner window of the application's menu: the scanner import's window controller, whose
// scanned pages go to the delegate. Installed as the delegate's scanner window factory.
std::unique_ptr<CocoaAppDelegate::ScannerWindow> makeAppScannerWindow(CocoaAppDelegate &delegate,
                                                                      bool showFileType);
