#pragma once
// Delivers the notification messages of the calling thread (platform/vcl/MessageQueue.h) from
// that thread's Qt event loop. A GUI program makes one on its GUI thread, after the application
// object and before it creates components:
//
//   QApplication app(argc, argv);
//   QtPlatform::TMessagePump pump;
//   ...
//   return app.exec();
//
// The pump watches the queue's wake descriptor with a socket notifier and, each time it becomes
// readable, delivers the messages that wait. Nothing is allocated per message.
#include <QObject>

#include <exception>
#include <functional>
#include <memory>

#include "platform/rtl/Export.h"
#include "platform/vcl/MessageQueue.h"

class QSocketNotifier;

namespace QtPlatform {

class ORVANE_EXPORT TMessagePump : public QObject {
public:
    explicit TMessagePump(QObject* parent = nullptr);
    ~TMessagePump() override;

    // Receives an exception that escaped a window procedure (an owner's event handler); the
    // messages after it are delivered at the loop's next turn. Unset, the exception's text goes
    // to qWarning.
    std::function<void(std::exception_ptr)> OnException;

private:
    void Deliver();

    std::shared_ptr<Vcl::TMessageQueue> queue_;
    QSocketNotifier* notifier_;
};

}  // namespace QtPlatform
