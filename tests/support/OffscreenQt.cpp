#include "OffscreenQt.h"

#include <QApplication>

#include "platform/qt/Look.h"

namespace TestSupport {

void EnsureOffscreenApplication()
{
    static int argc = 1;
    static char name[] = "orvane-test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() != nullptr) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: Qt tears down its own globals at exit before a static would go.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    QtPlatform::SetUpLook();
}

RecordedDialogs::RecordedDialogs()
{
    QtPlatform::SetMessageBoxHandler([this](const QtPlatform::TMessageBoxRequest& r) {
        Boxes.push_back(r);
        return QtPlatform::IDOK;
    });
    QtPlatform::SetShellOpenHandler([this](const UnicodeString& address) {
        Opened.push_back(address);
        return true;
    });
}

RecordedDialogs::~RecordedDialogs()
{
    QtPlatform::SetMessageBoxHandler(nullptr);
    QtPlatform::SetShellOpenHandler(nullptr);
}

}  // namespace TestSupport
