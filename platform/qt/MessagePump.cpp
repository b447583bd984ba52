/*
 * Drains the calling thread's message queue whenever the queue's wake descriptor turns readable.
 * An exception that escapes a handler goes to OnException, or to qWarning when OnException is
 * unset.
 */
#include "platform/qt/MessagePump.h"

#include <QSocketNotifier>
#include <QtGlobal>

namespace QtPlatform {

TMessagePump::TMessagePump(QObject* parent)
    : QObject(parent),
      queue_(Vcl::TMessageQueue::ForCurrentThread()),
      notifier_(new QSocketNotifier(queue_->WakeFd(), QSocketNotifier::Read, this))
{
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Deliver(); });
}

TMessagePump::~TMessagePump() = default;

void TMessagePump::Deliver()
{
    try {
        queue_->ProcessMessages();
    } catch (...) {
        if (OnException) {
            OnException(std::current_exception());
            return;
        }
        // Rethrowing inside a nested try recovers the exception's type, so a std::exception can
        // have its text logged.
        try {
            throw;
        } catch (const std::exception& e) {
            qWarning("An event handler failed: %s", e.what());
        } catch (...) {
            qWarning("An event handler failed");
        }
    }
}

}  // namespace QtPlatform
