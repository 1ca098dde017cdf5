#pragma once

#include "SidebarRight/Props/info-field-kind.h"

#include <memory>

class QKFolvaraLibrary;
class VqViewControllerBase;

// A new field controller for a row kind, with the panel's library and its initialisation
// finished; none for a kind whose field this build does not have.
VqViewControllerBase *vqMakeInfoField(InfoFieldKind kind,
                                      const std::shared_ptr<QKFolvaraLibrary> &library);
