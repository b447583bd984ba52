/*
 * Builds the about box's texts and the running system's version line; no window is touched here.
 * AboutContent makes a fresh TAboutMsgStrings on each call, so the language follows the calling
 * thread's locale at that moment. SystemContent asks the platform for the system version, owner
 * and organisation, and formats the version through OsVersionLine.
 */
#include "comm/dialogs/AboutTexts.h"

#include <cstdio>
#include <string>

#include "comm/internal/ProductSettings.h"
#include "platform/rtl/SystemInfo.h"

namespace OrvaneComm32 {

namespace {

// The row order is the index fGetMsg takes, and AboutContent reads rows 0 to 9. A u"" literal next
// to each macro turns the joined literal into a char16_t string.
const TMsgTable<12> kAboutTexts = {{
    {u"About ", u"关于 ", u"關於 "},
    {u"...", u"……", u"……"},
    {u"User:", u"用户:", u"用戶:"},
    {u"Orgn:", u"单位:", u"單位:"},
    {u"Version: 1.5.0.1", u"版本: 1.5.0.1", u"版本: 1.5.0.1"},
    {u"" ORVANE_PRODUCT_RIGHTS, u"" ORVANE_PRODUCT_RIGHTS, u"" ORVANE_PRODUCT_RIGHTS},
    {u"" ORVANE_PRODUCT_HOMEPAGE, u"" ORVANE_PRODUCT_HOMEPAGE, u"" ORVANE_PRODUCT_HOMEPAGE},
    {u"" ORVANE_PRODUCT_MAIL, u"" ORVANE_PRODUCT_MAIL, u"" ORVANE_PRODUCT_MAIL},
    {u"mailto:" ORVANE_PRODUCT_MAIL, u"mailto:" ORVANE_PRODUCT_MAIL, u"mailto:" ORVANE_PRODUCT_MAIL},
    {u"OK", u"确定", u"確定"},
    {u"&Settings...", u"设置(&S)...", u"設置(&S)..."},
    {u"&About...", u"关于(&A)...", u"關於(&A)..."},
}};

}  // namespace

TAboutMsgStrings::TAboutMsgStrings() : TMsgStringsOf<12>(kAboutTexts) {}

UnicodeString OsVersionLine(const Rtl::TOsVersion& v)
{
    const std::string name = Rtl::ToUtf8(v.Name), service = Rtl::ToUtf8(v.ServiceText);
    const char* const format = "%s %d.%02d.%04d %s";
    // The first call has a null buffer and size 0, so it only measures the length without the
    // terminator. The second call writes with size + 1, so the terminator lands on the string's
    // own trailing null. Name "X", 6, 1, 7601 and an empty service text give "X 6.01.7601 ", 12
    // characters.
    const int length = std::snprintf(nullptr, 0, format, name.c_str(), v.Major, v.Minor, v.Build, service.c_str());
    std::string line(static_cast<size_t>(length), '\0');
    std::snprintf(line.data(), line.size() + 1, format, name.c_str(), v.Major, v.Minor, v.Build, service.c_str());
    return Rtl::FromUtf8(line);
}

TAboutContent AboutContent(const UnicodeString& Title)
{
    const TAboutMsgStrings msg;
    TAboutContent c;
    c.WindowTitle = msg.fGetMsg(0) + Title + msg.fGetMsg(1);
    c.Caption = Title;
    c.Version = msg.fGetMsg(4);
    c.Rights = msg.fGetMsg(5);
    c.Homepage = msg.fGetMsg(6);
    c.Email = msg.fGetMsg(7);
    c.EmailAddress = msg.fGetMsg(8);
    c.UserPrompt = msg.fGetMsg(2);
    c.OrganizationPrompt = msg.fGetMsg(3);
    c.OK = msg.fGetMsg(9);
    return c;
}

TAboutSystem SystemContent()
{
    Rtl::TOsVersion version;  // empty name and 0.00.0000 when the system does not tell
    Rtl::GetOsVersion(version);
    // The braces follow TAboutSystem's field order: system line, owner, organisation.
    return {OsVersionLine(version), Rtl::RegisteredOwner(), Rtl::RegisteredOrganization()};
}

}  // namespace OrvaneComm32
