/*
 * Implements the form and the application object. In Loaded, TForm turns its resource properties
 * into fonts, hints, window flags, sizes and a position, and it raises OnCreate and OnClose.
 * TApplication owns the QApplication, the message pump and every form created through it. It sends
 * exceptions from the pump, and those passed to ShowException, to the platform's error display.
 */
#include "platform/qt/VclForms.h"

#include <QLabel>

#include "platform/qt/Anchors.h"
#include "platform/qt/Look.h"
#include "platform/qt/MessageDialogs.h"
#include "platform/qt/QtText.h"
#include "platform/qt/VclControls.h"
#include "platform/qt/VclEvents.h"

using Rtl::Exception;
using Rtl::TObject;
using Rtl::UnicodeString;

namespace Vcl {

// Set by TApplication's constructor and cleared by its destructor.
TApplication* Application = nullptr;

// ---------------------------------------------------------------------------------------------

TForm::TForm(QWidget* parent) : QWidget(parent), TComponent(nullptr) {}

void TForm::AfterConstruction()
{
    Fire(OnCreate, static_cast<TObject*>(this));
}

void TForm::closeEvent(QCloseEvent* event)
{
    Fire(OnClose, static_cast<TObject*>(this));
    QWidget::closeEvent(event);
}

UnicodeString TForm::Caption() const
{
    return QtPlatform::FromQString(windowTitle());
}

namespace {

void ApplyPixelFont(QWidget* widget)
{
    // Widgets without "fontPixelSize" keep the font they inherit.
    const QVariant pixels = widget->property("fontPixelSize");
    if (!pixels.isValid()) return;
    QFont font = widget->font();
    font.setPixelSize(pixels.toInt());
    widget->setFont(font);
}

Qt::WindowFlags TitleBarFlags(const QStringList& icons)
{
    // CustomizeWindowHint with only the title hint turns off the default buttons; each listed icon
    // then adds its own buttons back.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (icons.contains("biSystemMenu")) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (icons.contains("biMinimize")) flags |= Qt::WindowMinimizeButtonHint;
    if (icons.contains("biMaximize")) flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

}  // namespace

void TForm::Loaded()
{
    // The form's own font first, so that the children's pixel sizes override what they inherit.
    ApplyPixelFont(this);
    // findChildren searches recursively, so every descendant widget gets the same treatment, not
    // only the direct children.
    for (QWidget* child : findChildren<QWidget*>()) {
        ApplyPixelFont(child);
        if (child->property("hint").isValid()) SetHint(child, HintOf(child));
        // Sized after the pixel font is applied, so the label fits its caption in the final font.
        if (auto* label = qobject_cast<QLabel*>(child); label != nullptr && label->property("autoSize").toBool()) label->adjustSize();
        if (auto* combo = dynamic_cast<TComboBox*>(child)) combo->Loaded();
    }
    if (property("borderIcons").isValid()) setWindowFlags(TitleBarFlags(property("borderIcons").toString().split('|')));
    // Fixed at the size the resource gave; after this the user cannot resize the form.
    if (property("borderStyle").toString() == "bsSingle") setFixedSize(size());
    // A sizeable form starts at its designed size and does not shrink below it.
    if (property("borderStyle").toString() == "bsSizeable") setMinimumSize(size());
    QtPlatform::AnchorChildren(this);
    // Only "left" is checked; when "top" is missing, it reads as 0.
    if (property("left").isValid()) move(property("left").toInt(), property("top").toInt());
}

// ---------------------------------------------------------------------------------------------

TApplication::TApplication(int& argc, char** argv) : qt_(argc, argv)
{
    Application = this;
    // Rethrowing inside a try gives HandleException an exception being handled, which it must be
    // called with from a catch block.
    pump_.OnException = [](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (...) {
            HandleException();
        }
    };
}

TApplication::~TApplication()
{
    while (!forms_.empty()) forms_.pop_back();
    Application = nullptr;
}

void TApplication::Initialize()
{
    QtPlatform::SetUpLook();
}

UnicodeString TApplication::Title() const
{
    return QtPlatform::FromQString(QCoreApplication::applicationName());
}

void TApplication::SetTitle(const UnicodeString& title)
{
    // Message boxes take their caption from here.
    QCoreApplication::setApplicationName(QtPlatform::ToQString(title));
}

void TApplication::Run()
{
    // With no form created, Run returns without entering the event loop.
    if (MainForm() == nullptr) return;
    MainForm()->show();
    QApplication::exec();
}

void TApplication::ShowException(const Exception& error)
{
    QtPlatform::ShowException(error.Message);
}

}  // namespace Vcl
