#pragma once
// What the about box shows, apart from how it is drawn: its texts in the language of the
// calling thread, the running system and its owner.
#include "comm/dialogs/MsgStrings.h"

namespace Rtl {
struct TOsVersion;
}

namespace OrvaneComm32 {

// The about box's texts; the captions of the component editor's two verbs (entries 10 and 11)
// live here too.
class TAboutMsgStrings : public TMsgStringsOf<12> {
public:
    TAboutMsgStrings();
};

// The system line, the owner and the organisation; what cannot be found stays empty.
struct TAboutSystem {
    UnicodeString OsVersion;
    UnicodeString User;
    UnicodeString Organization;
};

struct TAboutContent {
    UnicodeString WindowTitle;  // "About <title>..."
    UnicodeString Caption;      // the title it was opened for
    UnicodeString Version;
    UnicodeString Rights;
    UnicodeString Homepage;      // shown, and the address the link opens
    UnicodeString Email;         // shown
    UnicodeString EmailAddress;  // the address the mail link opens (mailto:)
    UnicodeString UserPrompt;
    UnicodeString OrganizationPrompt;
    UnicodeString OK;
};

// The system line: "%s %d.%02d.%04d %s" of name, major, minor, build and service text.
UnicodeString OsVersionLine(const Rtl::TOsVersion& version);
// What the running system tells of itself, without a message when it tells nothing.
TAboutSystem SystemContent();
// The about box's texts when it is opened for Title (the system's lines apart).
TAboutContent AboutContent(const UnicodeString& Title);

}  // namespace OrvaneComm32
