// Kestrion's window logic against a Modbus slave that we did not write, run by
// peers/pymodbus_peer_test.sh, which starts the slave (tables in peers/pymodbus_slave.py) on a
// pseudo-terminal pair and names its device directory in KESTRION_PEER_DIR.
#include "support/KestrionWindow.h"

using TestSupport::KestrionWindowTest;

namespace {

// The hexadecimal text of a reply frame: its data and their CRC.
std::string Reply(std::u16string_view data)
{
    return "RX:" + Rtl::ToUtf8(Kestrion::HexText(Kestrion::FrameWithCrc(*Kestrion::RequestBytes(data))));
}

}  // namespace

TEST_F(KestrionWindowTest, RequestsGetTheSlavesDataWithDerivedLengths)
{
    ASSERT_NE(std::getenv("KESTRION_PEER_DIR"), nullptr) << "run by peers/pymodbus_peer_test.sh";
    struct Case {
        std::string request;
        int expected;
        std::string reply;
    } cases[] = {
        {"01 01 00 00 00 0A", 7, Reply(u"01 01 02 55 01")},
        {"01 03 00 02 00 03", 11, Reply(u"01 03 06 10 02 10 03 10 04")},
        {"01 04 00 1F 00 01", 7, Reply(u"01 04 02 20 1F")},
        {"01 06 00 10 BE EF", 8, Reply(u"01 06 00 10 BE EF")},
        {"01 10 00 11 00 02 04 00 0A 00 0B", 8, Reply(u"01 10 00 11 00 02")},
        {"01 03 00 10 00 03", 11, Reply(u"01 03 06 BE EF 00 0A 00 0B")},
        // An exception reply is shorter than the derived length: shown whole, and it checks.
        {"01 03 00 40 00 02", 9, "RX:01 83 02 C0 F1 "},
    };
    form_->Edit2->setText("0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        form_->Memo3->SetText(u"");
        EnterRequest(c.request);
        Click(form_->Button2);
        ASSERT_EQ(form_->Button1->Tag(), 1) << testing::PrintToString(boxes_);
        EXPECT_EQ(ExpectedReplyLength, c.expected);
        ASSERT_TRUE(WaitForLog(2, 5000)) << "no reply";
        EXPECT_EQ(Log()[1], c.reply);
        EXPECT_EQ(CrcValue, 0);
    }
    EXPECT_TRUE(boxes_.empty()) << testing::PrintToString(boxes_);
}
