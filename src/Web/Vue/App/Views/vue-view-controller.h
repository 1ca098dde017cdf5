#pragma once

#include "Web/Vue/Base/Views/vue-base-view-controller.h"

// The web application as the whole content of a library window ("#/").
class VueViewController : public VueBaseViewController
{
    Q_OBJECT
public:
    using VueBaseViewController::VueBaseViewController;
};
