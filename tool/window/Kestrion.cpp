// Kestrion's program entry: the application object, the main window, the message loop.
#include "tool/window/ModbusCommand.h"

using Rtl::Exception;

int main(int argc, char** argv)
{
    Vcl::TApplication application(argc, argv);
    try {
        Vcl::Application->Initialize();
        Vcl::Application->MainFormOnTaskBar = true;
        Vcl::Application->SetTitle(u"Kestrion");
        Vcl::Application->CreateForm(Form1);
        Vcl::Application->Run();
    } catch (const Exception& error) {
        Vcl::Application->ShowException(error);
    } catch (...) {
        Vcl::Application->ShowException(Exception(u""));
    }
    return 0;
}
