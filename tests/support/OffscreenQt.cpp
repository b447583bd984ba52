#include "tests/support/OffscreenQt.h"

#include <QApplication>

#include "platform/qt/Look.h"

using Rtl::UnicodeString;

namespace TestSupport {

QtArguments& OffscreenArguments()
{
    // Qt keeps referring to both for the application's lifetime.
    static char name[] = "orvane-test";
    static char* argv[] = {name, nullptr};
    static QtArguments arguments{1, argv};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return arguments;
}

void EnsureOffscreenApplication()
{
    if (QApplication::instance() != nullptr) return;
    QtArguments& arguments = OffscreenArguments();
    // Never destroyed: Qt tears down its own globals at exit before a static would go.
    static QApplication* app = new QApplication(arguments.argc, arguments.argv);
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
