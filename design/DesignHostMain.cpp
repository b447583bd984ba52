// orvane-design-host: loads a design-time package the way the form designer does, calls its
// Register and shows what the palette and the component editors offer. With --verb it drops the
// first palette component onto a form in design mode and runs that verb of its editor (the
// dialog shows; --press answers it for scripted runs), then tells whether the designer was told
// of a change and shows the form's stored text.
//
//   orvane-design-host [--lcid N] [--verb N [--press ok|cancel]] PACKAGE.so
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "design/DesignHost.h"
#include "platform/designer/DesignRegistry.h"
#include "platform/qt/Look.h"
#include "platform/rtl/ThreadLocale.h"

using Rtl::Exception;
using Rtl::SetThreadLocale;
using Vcl::TComponent;

namespace {

int Usage()
{
    std::cerr << "usage: orvane-design-host [--lcid N] [--verb N [--press ok|cancel]] PACKAGE.so\n";
    return 2;
}

// A message box that the dialog shows after the press (a field it refuses, a port it cannot
// open) is printed and closed, and the dialog is then closed too, so a scripted run never waits.
void CloseMessageBoxAndDialog(QWidget* dialog)
{
    QTimer::singleShot(0, dialog, [dialog] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        std::cerr << "message: " << box->text().toStdString() << "\n";
        box->close();
        dialog->close();
    });
}

// Presses the named button of the modal dialog that is open at the next turn of the event loop
// as a mouse click would (focus, then click), or closes the dialog when it has no such button.
void PressWhenShown(const char* buttonName)
{
    QTimer::singleShot(0, [buttonName] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) return;
        auto* button = dialog->findChild<QPushButton*>(buttonName);
        if (button == nullptr) {
            dialog->close();
            return;
        }
        // The size it opened with tells whether it got the same fonts as in a program.
        std::cout << "Dialog " << dialog->objectName().toStdString() << ": " << dialog->width() << "x" << dialog->height() << "\n";
        button->setFocus(Qt::MouseFocusReason);
        CloseMessageBoxAndDialog(dialog);
        button->click();
    });
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QtPlatform::SetUpLook();
    std::string package;
    int verb = -1;
    const char* press = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--lcid") == 0 && hasValue) Rtl::SetThreadLocale(std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--verb") == 0 && hasValue) verb = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--press") == 0 && hasValue) {
            const std::string answer = argv[++i];
            if (answer != "ok" && answer != "cancel") return Usage();
            press = answer == "ok" ? "BnOK" : "BnCancel";
        } else if (argv[i][0] != '-' && package.empty()) package = argv[i];
        else return Usage();
    }
    if (package.empty()) return Usage();

    try {
        Designer::TDesignPackage loaded(package);
        std::cout << "Loaded " << package << "; Register called in " << loaded.Register() << " unit(s)\n";
        Designer::TFormDesigner designer(u"Form1");
        DesignHost::DescribePackage(loaded, designer, std::cout);
        if (verb >= 0) {
            if (designer.Form().ComponentCount() == 0) {
                std::cerr << "the package put nothing on the palette\n";
                return 1;
            }
            TComponent* component = designer.Form().Components(0);
            const auto editor = Designer::GetComponentEditor(component, designer.Interface());
            if (press != nullptr) PressWhenShown(press);
            editor->ExecuteVerb(verb);
            std::cout << "Verb " << verb << " on " << Rtl::ToUtf8(component->Name()) << ": designer told of a change: "
                      << (designer.ModifiedCount() > 0 ? "yes" : "no") << "\n"
                      << designer.SavedText();
        }
    } catch (const Exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
