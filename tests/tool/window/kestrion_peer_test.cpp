// Kestrion's window logic against a real Modbus slave, run by the peer scripts in tests/peers/:
// they start the slave on a pseudo-terminal pair, name its device directory in KESTRION_PEER_DIR
// and the slave in KESTRION_PEER ("pymodbus": tests/peers/pymodbus_slave.py, slave 1;
// "kestrion-slave": the simulator's default content, slave 17).
#include "tests/support/KestrionWindow.h"
#include "tests/tool/window/KestrionSlaveExchanges.h"

using TestSupport::KestrionWindowTest;
using TestSupport::ReplyLine;
using Case = TestSupport::TWindowExchange;

namespace {

class KestrionPeerTest : public KestrionWindowTest {
protected:
    // Sends each request with Edit2 at 0 through the window's handlers and checks the reply.
    void Exchange(const std::vector<Case>& cases)
    {
        form_->Edit2->setText("0");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Request);
            form_->Memo3->SetText(u"");
            EnterRequest(c.Request);
            Click(form_->Button2);
            ASSERT_EQ(form_->Button1->Tag(), 1) << testing::PrintToString(boxes_);
            EXPECT_EQ(ExpectedReplyLength, c.Expected);
            ASSERT_TRUE(WaitForLog(2, 5000)) << "no reply";
            EXPECT_EQ(Log()[0], TestSupport::RequestLine(c.Request));
            EXPECT_EQ(Log()[1], c.Reply);
            EXPECT_EQ(CrcValue, 0);
        }
        EXPECT_TRUE(boxes_.empty()) << testing::PrintToString(boxes_);
    }
    static bool PeerIs(const char* name)
    {
        const char* peer = std::getenv("KESTRION_PEER");
        return std::getenv("KESTRION_PEER_DIR") != nullptr && peer != nullptr && std::string(peer) == name;
    }
};

}  // namespace

TEST_F(KestrionPeerTest, PymodbusRepliesGiveItsDataWithDerivedLengths)
{
    if (!PeerIs("pymodbus")) GTEST_SKIP() << "run by tests/peers/pymodbus_peer_test.sh";
    Exchange({
        {"01 01 00 00 00 0A", 7, ReplyLine(u"01 01 02 55 01")},
        {"01 03 00 02 00 03", 11, ReplyLine(u"01 03 06 10 02 10 03 10 04")},
        {"01 04 00 1F 00 01", 7, ReplyLine(u"01 04 02 20 1F")},
        {"01 06 00 10 BE EF", 8, ReplyLine(u"01 06 00 10 BE EF")},
        {"01 10 00 11 00 02 04 00 0A 00 0B", 8, ReplyLine(u"01 10 00 11 00 02")},
        {"01 03 00 10 00 03", 11, ReplyLine(u"01 03 06 BE EF 00 0A 00 0B")},
        // An exception reply is shorter than the derived length: shown whole, and it checks.
        {"01 03 00 40 00 02", 9, "RX:01 83 02 C0 F1 "},
    });
}

TEST_F(KestrionPeerTest, KestrionSlaveRepliesGiveItsDataWithDerivedLengths)
{
    if (!PeerIs("kestrion-slave")) GTEST_SKIP() << "run by tests/peers/kestrion_slave_peer_test.sh";
    Exchange(TestSupport::KestrionSlaveExchanges());
}
