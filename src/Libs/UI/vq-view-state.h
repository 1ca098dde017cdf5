#pragma once

#include <QString>
#include <optional>

// Where a view controller is in its life (vq-view-controller.h): set up once, then visible
// and hidden in turns, until it is told to stop for good.
enum class VqViewState : int { initial = 0, loaded = 1, visible = 2, hidden = 3, invalidated = 4 };

// None for a raw value outside 0 to 4.
std::optional<VqViewState> vqViewStateFromRaw(int raw);
// The case name ("initial", "visible", ...), for log lines.
QString vqViewStateText(VqViewState state);
