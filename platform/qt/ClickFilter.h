#pragma once
// Click events for widgets that have none of their own (a label used as a link): the handler
// runs when the left mouse button is released over the widget.
#include <functional>

#include "platform/rtl/Export.h"

class QWidget;

namespace QtPlatform {

// The binding lives as long as the widget.
ORVANE_EXPORT void BindClick(QWidget* widget, std::function<void()> onClick);

}  // namespace QtPlatform
