/*
 * Turns a left-button release inside a widget into a call of a handler, through an event filter
 * that is a child of the widget and so deleted with it.
 */
#include "platform/qt/ClickFilter.h"

#include <QMouseEvent>
#include <QObject>
#include <QWidget>

namespace QtPlatform {

namespace {

class TClickFilter : public QObject {
public:
    TClickFilter(QWidget* widget, std::function<void()> onClick) : QObject(widget), widget_(widget), onClick_(std::move(onClick)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget_ && event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A release after dragging outside the widget's rectangle is no click; a handled
            // release is consumed, so the widget itself does not see it.
            if (mouse->button() == Qt::LeftButton && widget_->rect().contains(mouse->position().toPoint())) {
                onClick_();
                return true;
            }
        }
        return false;
    }

private:
    QWidget* widget_;
    std::function<void()> onClick_;
};

}  // namespace

void BindClick(QWidget* widget, std::function<void()> onClick)
{
    widget->installEventFilter(new TClickFilter(widget, std::move(onClick)));
}

}  // namespace QtPlatform
