// A Qt program as the documentation shows one: the message pump on the GUI thread, a component,
// and its settings dialog, which linking the dialogs library provides. Nothing of the dialogs
// library is called by name. Prints whether the dialog came up (it is closed at once).
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cstdio>

#include <comm/OvCommDevice.h>
#include <platform/qt/MessagePump.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QtPlatform::TMessagePump pump;
    OrvaneComm32::TOvCommDevice device(nullptr);
    bool shown = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = true;
            dialog->reject();
        }
    });
    closer.start(10);
    device.SettingsDialog(nullptr, false);
    std::puts(shown ? "settings dialog shown" : "no settings dialog");
    return shown ? 0 : 1;
}
