#pragma once
// The library's about box: the title it was opened for (a component's class name), the
// library's version, the maker's rights line and links, the running system and its owner.
#include "comm/dialogs/AboutTexts.h"
#include "platform/qt/ModalForm.h"
#include "platform/rtl/Export.h"
#include "ui_Unit_OVComm32_About.h"

namespace OrvaneComm32 {

class ORVANE_EXPORT TForm_OVComm32_About : public QtPlatform::TModalForm, public Ui::Form_OVComm32_About {
    Q_OBJECT
public:
    // Texts in the language of the calling thread; the captions of the component editor's two
    // verbs (entries 10 and 11) live here too.
    class TMsgStrings : public TAboutMsgStrings {
    public:
        TMsgStrings();
    };

    TForm_OVComm32_About(QWidget* Owner, const UnicodeString& Title);

    // Fills the system line ("%s %d.%02d.%04d %s": name, major, minor, build, service text),
    // the owner and the organisation; what cannot be found stays empty, without a message.
    void ShowSysInfo();

    void LabelHomepageClick(QObject* Sender);
    void LabelEmailClick(QObject* Sender);
    void BnOKClick(QObject* Sender);

private:
    // Widens the box when its texts need more room than it was drawn for (the system line
    // and fonts vary by machine), keeping OK at the right edge and the separator across.
    void FitWidthToTexts();
};

}  // namespace OrvaneComm32
