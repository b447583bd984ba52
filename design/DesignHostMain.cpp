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
#include <optional>
#include <string>

#include "design/DesignHost.h"
#include "platform/designer/DesignRegistry.h"
#include "platform/qt/Look.h"
#include "platform/rtl/ThreadLocale.h"

using Rtl::Exception;
using Rtl::SetThreadLocale;
using Vcl::TComponent;

namespace {

constexpr char kUsage[] = "usage: orvane-design-host [--lcid N] [--verb N [--press ok|cancel]] PACKAGE.so\n";
constexpr char kHelp[] =
    "Loads the design-time package, calls its Register and shows what the palette and the\n"
    "component editors offer.\n"
    "  --lcid N    the thread locale (1033 English, 2052 Simplified, 1028 Traditional Chinese)\n"
    "  --verb N    drop the first palette component onto a form and run verb N of its editor\n"
    "  --press ok|cancel  answer the dialog the verb shows, for scripted runs\n"
    "Without a display: QT_QPA_PLATFORM=offscreen.\n";

struct THostOptions {
    std::string Package;
    int Verb = -1;
    const char* Press = nullptr;  // the button to press: BnOK or BnCancel
    bool Help = false;
};

// Reads the command line before anything opens a display; empty for a usage fault.
std::optional<THostOptions> ReadCommandLine(int argc, char** argv)
{
    THostOptions o;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--help") == 0) o.Help = true;
        else if (std::strcmp(argv[i], "--lcid") == 0 && hasValue) Rtl::SetThreadLocale(std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--verb") == 0 && hasValue) o.Verb = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--press") == 0 && hasValue) {
            const std::string answer = argv[++i];
            if (answer != "ok" && answer != "cancel") return std::nullopt;
            o.Press = answer == "ok" ? "BnOK" : "BnCancel";
        } else if (argv[i][0] != '-' && o.Package.empty()) o.Package = argv[i];
        else return std::nullopt;
    }
    if (o.Package.empty() && !o.Help) return std::nullopt;
    return o;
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
    const std::optional<THostOptions> options = ReadCommandLine(argc, argv);
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }
    if (options->Help) {
        std::cout << kUsage << kHelp;
        return 0;
    }
    QApplication app(argc, argv);
    QtPlatform::SetUpLook();
    const std::string& package = options->Package;
    const int verb = options->Verb;
    const char* const press = options->Press;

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
