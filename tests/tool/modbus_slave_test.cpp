/*
 * Tests the Modbus slave that answers requests from register and bit tables it shares with its
 * caller, and the helpers around it: the check code, cutting frames that arrived together, and the
 * report line for each request. SlaveFixture serves one request at a time into a reused reply
 * buffer and keeps the last TServeResult, so a test reads the outcome after each call. Because
 * writes land in the fixture's tables, the order of calls within a test matters. The parameter
 * table covers normal replies, exceptions 01, 02 and 03, and silence; the other tests check that
 * writes last, that refused writes leave the tables unchanged, and how broadcasts and several
 * addresses behave.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/tool/ModbusBytes.h"
#include "tool/common/ModbusCrc.h"
#include "tool/slave/ModbusSlave.h"
#include "tool/slave/ServeReport.h"

using namespace Kestrion;
using namespace ModbusTest;

namespace {

// The canonical form of hexadecimal text: "0102 03" gives "01 02 03".
std::string Norm(const std::string& text) { return ToHex(Hex(text)); }

// A request of `length` bytes, check code included: "01 03", zeros, the check code.
Bytes FrameOfLength(std::size_t length)
{
    // Frame appends two check bytes, so 2 + (length - 4) zero bytes + 2 make length; for 257 that
    // is 253 zero bytes after 01 03.
    return Frame("01 03" + std::string(2 * (length - 4), '0'));
}

// A slave at address 1 over fresh default tables.
struct SlaveFixture : ::testing::Test {
    // The slave writes into this fixture's tables, which a test can read directly. last starts as
    // TooShort, so a test that has not served anything yet sees no reply.
    TModbusTables tables;
    TModbusSlave slave{1, tables};
    TModbusSlave::TFrame reply{};
    TServeResult last{TServeOutcome::TooShort};

    Bytes Serve(const Bytes& request)
    {
        last = slave.Serve(request.data(), request.size(), reply);
        // Only ReplyLength bytes of the buffer are taken, so silence, which has a length of 0,
        // gives an empty result whatever the buffer holds.
        return Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(last.ReplyLength));
    }
    // The reply to the request given without its check code, shown without its check code;
    // the reply's own check code is verified here.
    std::string Ask(const std::string& request)
    {
        // A frame whose check code is right has a check code of 0 over all its bytes, so this
        // checks the reply's last two bytes before they are cut off.
        Bytes r = Serve(Frame(request));
        if (r.empty()) return "";
        EXPECT_EQ(ModbusCrc16(r.data(), r.size()), 0) << ToHex(r);
        r.resize(r.size() - 2);
        return ToHex(r);
    }
};

}  // namespace

// The third argument continues from an earlier value, so checking 1234 and then 56789 gives the
// same result as checking all nine digits at once. An empty input gives the starting value 0xFFFF.
TEST(ModbusCrcTest, KnownValues)
{
    const std::string check = "123456789";
    const auto* digits = reinterpret_cast<const std::uint8_t*>(check.data());
    EXPECT_EQ(ModbusCrc16(digits, check.size()), 0x4B37);
    EXPECT_EQ(ModbusCrc16(digits + 4, 5, ModbusCrc16(digits, 4)), 0x4B37);  // continued
    EXPECT_EQ(ModbusCrc16(nullptr, 0), 0xFFFF);
    EXPECT_EQ(ToHex(Frame("01 01 00 00 00 08")), "01 01 00 00 00 08 3D CC");
    EXPECT_EQ(ToHex(Frame("01 03 00 00 00 01")), "01 03 00 00 00 01 84 0A");
    EXPECT_EQ(ToHex(Frame("01 01 01 00")), "01 01 01 00 51 88");
    const Bytes zeros(200, 0);
    EXPECT_EQ(ModbusCrc16(zeros.data(), zeros.size()), 0x92F7);
}

// Coils alternate 1 0 from address 0, and discrete inputs are 1 at every third address. Holding
// register i holds i, and input register i holds 0x1000 + i, so 9999 gives 0x370F.
TEST(ModbusTablesTest, DefaultContent)
{
    const TModbusTables t;
    ASSERT_EQ(t.Coils.size(), TModbusTables::Size);
    const std::uint8_t coils[] = {1, 0, 1, 0, 1}, inputs[] = {1, 0, 0, 1, 0};
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(t.Coils[i], coils[i]) << i;
        EXPECT_EQ(t.DiscreteInputs[i], inputs[i]) << i;
    }
    EXPECT_EQ(t.HoldingRegisters[0], 0);
    EXPECT_EQ(t.HoldingRegisters[9999], 9999);
    EXPECT_EQ(t.InputRegisters[0], 0x1000);
    EXPECT_EQ(t.InputRegisters[9999], 0x370F);
}

// One request on default tables and the reply it gets (check codes left out of both); an empty
// reply is silence.
struct ReplyCase {
    const char* name;
    const char* request;
    const char* reply;
};

class ModbusSlaveReplyTest : public SlaveFixture, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ModbusSlaveReplyTest, Replies)
{
    // A silent slave makes Ask return an empty string, and Norm("") gives an empty string too, so
    // silence cases compare equal.
    EXPECT_EQ(Ask(GetParam().request), Norm(GetParam().reply));
}

// Bits are packed from the lowest bit up and unused high bits are zero: ten coils give 55 then 01,
// and coils 1 to 3 (0 1 0) give 02. Address 270F (9999) is the last, and 2710 is past the end. The
// largest quantities are 2000 bits, 125 registers read, 1968 coils or 123 registers written, and
// 121 registers written by 17. A bad quantity gives 03 even where the range is also past the end.
const ReplyCase replyCases[] = {
    // Reads: bit order, padding, both ends of the tables.
    {"coils_first_eight", "01 01 0000 0008", "01 01 01 55"},
    {"coils_ten_padded", "01 01 0000 000A", "01 01 02 55 01"},
    {"coils_from_odd_start", "01 01 0001 0003", "01 01 01 02"},
    {"coils_last", "01 01 270F 0001", "01 01 01 00"},
    {"inputs_sixteen", "01 02 0000 0010", "01 02 02 49 92"},
    {"inputs_one", "01 02 0003 0001", "01 02 01 01"},
    {"holding_three", "01 03 0000 0003", "01 03 06 0000 0001 0002"},
    {"holding_last", "01 03 270F 0001", "01 03 02 270F"},
    {"input_registers", "01 04 0005 0002", "01 04 04 1005 1006"},
    // Exception 02: past the end of a table.
    {"coils_past_end", "01 01 2709 0008", "01 81 02"},
    {"inputs_past_end", "01 02 2710 0001", "01 82 02"},
    {"holding_past_end", "01 03 270F 0002", "01 83 02"},
    {"input_registers_at_ffff", "01 04 FFFF 0001", "01 84 02"},
    {"write_coil_past_end", "01 05 2710 FF00", "01 85 02"},
    {"write_register_past_end", "01 06 2710 0001", "01 86 02"},
    {"write_coils_past_end", "01 0F 2707 000A 02 FF 03", "01 8F 02"},
    {"write_registers_past_end", "01 10 270F 0002 04 0001 0002", "01 90 02"},
    {"rw_read_past_end", "01 17 270F 0002 0000 0001 02 0001", "01 97 02"},
    {"rw_write_past_end", "01 17 0000 0001 270F 0002 04 0001 0002", "01 97 02"},
    // Exception 03: quantities, byte counts, lengths and values; it wins over 02.
    {"coils_none", "01 01 0000 0000", "01 81 03"},
    {"coils_2001", "01 01 0000 07D1", "01 81 03"},
    {"inputs_2001_past_end", "01 02 270F 07D1", "01 82 03"},
    {"holding_none", "01 03 0000 0000", "01 83 03"},
    {"holding_126", "01 03 0000 007E", "01 83 03"},
    {"input_registers_126", "01 04 0000 007E", "01 84 03"},
    {"holding_truncated", "01 03 0000", "01 83 03"},
    {"holding_extra_byte", "01 03 0000 0001 00", "01 83 03"},
    {"write_coil_bad_value", "01 05 0000 00FF", "01 85 03"},
    {"write_coil_bad_value_past_end", "01 05 2710 1234", "01 85 03"},
    {"write_coil_truncated", "01 05 0000 FF", "01 85 03"},
    {"write_register_truncated", "01 06 0000", "01 86 03"},
    {"write_coils_none", "01 0F 0000 0000 00", "01 8F 03"},
    {"write_coils_1969", "01 0F 0000 07B1 F7", "01 8F 03"},
    {"write_coils_count_mismatch", "01 0F 0000 000A 01 FF", "01 8F 03"},
    {"write_coils_short_data", "01 0F 0000 000A 02 FF", "01 8F 03"},
    {"write_coils_no_count", "01 0F 0000 000A", "01 8F 03"},
    {"write_registers_none", "01 10 0000 0000 00", "01 90 03"},
    {"write_registers_124", "01 10 0000 007C F8", "01 90 03"},
    {"write_registers_count_mismatch", "01 10 0000 0002 02 0001 0002", "01 90 03"},
    {"write_registers_long_data", "01 10 0000 0001 02 0001 0002", "01 90 03"},
    {"rw_read_none", "01 17 0000 0000 0000 0001 02 0001", "01 97 03"},
    {"rw_read_126", "01 17 0000 007E 0000 0001 02 0001", "01 97 03"},
    {"rw_write_none", "01 17 0000 0001 0000 0000 00", "01 97 03"},
    {"rw_write_122", "01 17 0000 0001 0000 007A F4", "01 97 03"},
    {"rw_count_mismatch", "01 17 0000 0001 0000 0001 04 0001", "01 97 03"},
    {"rw_truncated", "01 17 0000 0001 0000 0001", "01 97 03"},
    // Exception 01: functions not served, whatever follows.
    {"function_0", "01 00", "01 80 01"},
    {"function_7", "01 07", "01 87 01"},
    {"function_8_diagnostics", "01 08 0000 A537", "01 88 01"},
    {"function_22_mask_write", "01 16 0004 00F2 0025", "01 96 01"},
    {"function_43", "01 2B 0E 01 00", "01 AB 01"},
    {"function_with_exception_bit", "01 83 0000 0001", "01 83 01"},
    // Silence.
    {"another_address", "02 03 0000 0001", ""},
    {"reserved_address", "F8 03 0000 0001", ""},
    {"broadcast_read", "00 03 0000 0001", ""},
    {"broadcast_unknown_function", "00 07", ""},
};

// The fourth argument names each instance after its case, so a failure report shows the case's
// name.
INSTANTIATE_TEST_SUITE_P(Table, ModbusSlaveReplyTest, ::testing::ValuesIn(replyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 2000 coils pack into 250 bytes; with address, function and count that makes 253, plus 2 check
// bytes gives 255. Byte 252 covers coils 1992 to 1999, which alternate and so give 0x55.
TEST_F(SlaveFixture, LargestRepliesFillAFrame)
{
    const std::string coils = Ask("01 01 0000 07D0");
    EXPECT_EQ(Hex(coils).size(), 3u + 250u);
    EXPECT_EQ(Hex(coils)[252], 0x55);
    EXPECT_EQ(last.ReplyLength, 255u);

    EXPECT_EQ(Hex(Ask("01 03 2693 007D")).size(), 3u + 250u);  // 9875 .. 9999
    EXPECT_EQ(Hex(Ask("01 02 1F40 07D0")).size(), 3u + 250u);  // 8000 .. 9999
}

TEST_F(SlaveFixture, WholeFramesOnTheLine)
{
    // Reply and exception with their check codes, as a master sees them.
    EXPECT_EQ(ToHex(Serve(Frame("01 03 0000 0001"))), "01 03 02 00 00 B8 44");
    // Register 10000 (2710) is past the end, so the slave replies with exception 02 and records
    // its code in the result.
    EXPECT_EQ(ToHex(Serve(Frame("01 03 2710 0001"))), "01 83 02 C0 F1");
    EXPECT_EQ(last.Outcome, TServeOutcome::Exception);
    EXPECT_EQ(last.ExceptionCode, IllegalDataAddress);
}

TEST_F(SlaveFixture, WritesChangeWhatIsRead)
{
    // Turning coil 3 on and coil 0 off makes coils 0 to 7 read 0 0 1 1 1 0 1 0, which is 0x5C.
    EXPECT_EQ(Ask("01 05 0003 FF00"), Norm("01 05 0003 FF00"));
    EXPECT_EQ(Ask("01 05 0000 0000"), Norm("01 05 0000 0000"));
    EXPECT_EQ(Ask("01 01 0000 0008"), Norm("01 01 01 5C"));

    EXPECT_EQ(Ask("01 06 0007 ABCD"), Norm("01 06 0007 ABCD"));
    EXPECT_EQ(Ask("01 03 0006 0003"), Norm("01 03 06 0006 ABCD 0008"));

    // Bits of the data beyond the quantity are not written: coils 30 to 35 keep their
    // pattern, so the second byte read is 1 1 1 0 1 0 1 0 from its lowest bit.
    EXPECT_EQ(Ask("01 0F 0014 000A 02 CD FF"), Norm("01 0F 0014 000A"));
    EXPECT_EQ(Ask("01 01 0014 0010"), Norm("01 01 02 CD 57"));

    // Writing registers 1 and 2 leaves 0 and 3 at their defaults, so reading 0 to 3 gives 0000
    // 000A 0102 0003.
    EXPECT_EQ(Ask("01 10 0001 0002 04 000A 0102"), Norm("01 10 0001 0002"));
    EXPECT_EQ(Ask("01 03 0000 0004"), Norm("01 03 08 0000 000A 0102 0003"));

    // Function 23 writes first, then reads the registers as written.
    EXPECT_EQ(Ask("01 17 0000 0003 0001 0001 02 1234"), Norm("01 17 06 0000 1234 0102"));

    // Input registers and discrete inputs are read-only tables and stay as they were.
    EXPECT_EQ(Ask("01 04 0007 0001"), Norm("01 04 02 1007"));
    EXPECT_EQ(Ask("01 02 0000 0008"), Norm("01 02 01 49"));
}

// The count F6 is 246 = 123 × 2; register 122 is written and register 123 keeps its default of
// 123. Function 17 then writes 121 registers from 0x100 and reads register 0, which the first
// write set to FFFF. Finally 1968 coils fill 246 bytes exactly: coil 1967 is cleared and coil 1968
// keeps its default 1.
TEST_F(SlaveFixture, LargestWritesAreAccepted)
{
    std::string request = "01 10 0000 007B F6";
    for (int i = 0; i < 123; ++i) request += " FFFF";
    EXPECT_EQ(Ask(request), Norm("01 10 0000 007B"));
    EXPECT_EQ(tables.HoldingRegisters[122], 0xFFFF);
    EXPECT_EQ(tables.HoldingRegisters[123], 123);

    request = "01 17 0000 0001 0100 0079 F2";
    for (int i = 0; i < 121; ++i) request += " 0001";
    EXPECT_EQ(Ask(request), Norm("01 17 02 FFFF"));
    EXPECT_EQ(tables.HoldingRegisters[256 + 120], 1);

    request = "01 0F 0000 07B0 F6";
    for (int i = 0; i < 246; ++i) request += " 00";
    EXPECT_EQ(Ask(request), Norm("01 0F 0000 07B0"));
    EXPECT_EQ(tables.Coils[1967], 0);
    EXPECT_EQ(tables.Coils[1968], 1);
}

// Each request is refused for its own reason: past the end, a count that does not match, an extra
// byte, a range past the end for 17, and a bad coil value. Comparing with fresh tables shows that
// none of them wrote part of their data.
TEST_F(SlaveFixture, RefusedWritesChangeNothing)
{
    const TModbusTables fresh;
    Ask("01 0F 2707 000A 02 00 00");
    Ask("01 10 270F 0002 04 FFFF FFFF");
    Ask("01 10 0000 0002 02 FFFF FFFF");
    Ask("01 17 0000 0001 0000 0001 02 FFFF 00");
    Ask("01 17 270F 0002 0000 0001 02 FFFF");
    Ask("01 05 0000 1234");
    EXPECT_EQ(tables.Coils, fresh.Coils);
    EXPECT_EQ(tables.HoldingRegisters, fresh.HoldingRegisters);
}

// Each kind of silence gets its own outcome. The two glued requests are checked as one 16-byte
// frame, so the check fails. A four-byte frame for another address is OtherAddress rather than an
// exception for function 07, so the address is judged before the function.
TEST_F(SlaveFixture, SilenceForFramesNotServed)
{
    struct Case {
        const char* name;
        Bytes request;
        TServeOutcome outcome;
    } cases[] = {
        {"empty", {}, TServeOutcome::TooShort},
        {"three_bytes", Hex("01 03 00"), TServeOutcome::TooShort},
        {"bad_check_code", [] { Bytes f = Frame("01 03 0000 0001"); f.back() ^= 1; return f; }(), TServeOutcome::BadCrc},
        {"check_code_swapped", Hex("01 03 0000 0001 0A 84"), TServeOutcome::BadCrc},
        {"two_requests_glued", [] { Bytes f = Frame("01 03 0000 0001"), g = Frame("01 03 0000 0001"); f.insert(f.end(), g.begin(), g.end()); return f; }(), TServeOutcome::BadCrc},
        {"another_address", Frame("02 03 0000 0001"), TServeOutcome::OtherAddress},
        {"four_byte_frame_of_another_address", Frame("11 07"), TServeOutcome::OtherAddress},
        {"longer_than_a_frame", FrameOfLength(TModbusSlave::MaxFrame + 1), TServeOutcome::TooLong},
        {"far_longer_than_a_frame", FrameOfLength(302), TServeOutcome::TooLong},
    };
    for (const auto& c : cases) {
        reply.fill(0xAA);
        EXPECT_TRUE(Serve(c.request).empty()) << c.name;
        EXPECT_EQ(last.Outcome, c.outcome) << c.name;
    }
}

// 256 bytes is still a frame, and its function 03 does not fit that length, so the reply is
// exception 03 with its check code.
TEST_F(SlaveFixture, AFrameOfTheLongestLengthIsStillARequest)
{
    // 256 bytes fit no function's request: answered, with exception 03.
    EXPECT_EQ(ToHex(Serve(FrameOfLength(TModbusSlave::MaxFrame))), Norm("01 83 03 01 31"));
    EXPECT_EQ(last.Outcome, TServeOutcome::Exception);
}

// A broadcast goes to address 0: it writes registers 2 to 5 and coils 1, 4 and 5, and 17 writes
// without replying. The read that follows shows 1111 2222 3333 4444, and coils 0 to 7 read 1 1 1 0
// 0 0 1 0, which is 0x47.
TEST_F(SlaveFixture, BroadcastCarriesOutWritesWithoutReply)
{
    EXPECT_EQ(Ask("00 06 0002 1111"), Norm(""));
    EXPECT_EQ(last.Outcome, TServeOutcome::Broadcast);
    EXPECT_EQ(last.ExceptionCode, 0);
    EXPECT_EQ(Ask("00 10 0003 0002 04 2222 3333"), Norm(""));
    EXPECT_EQ(Ask("00 05 0001 FF00"), Norm(""));
    EXPECT_EQ(Ask("00 0F 0004 0002 01 00"), Norm(""));
    EXPECT_EQ(Ask("00 17 0000 0001 0005 0001 02 4444"), Norm(""));
    EXPECT_EQ(Ask("01 03 0002 0004"), Norm("01 03 08 1111 2222 3333 4444"));
    EXPECT_EQ(Ask("01 01 0000 0008"), Norm("01 01 01 47"));

    // A broadcast that would be refused changes nothing and is not answered either.
    EXPECT_EQ(Ask("00 06 2710 0001"), Norm(""));
    // The refused broadcast is still reported as Broadcast, yet its exception code is kept even
    // though no reply goes out.
    EXPECT_EQ(last.Outcome, TServeOutcome::Broadcast);
    EXPECT_EQ(last.ExceptionCode, IllegalDataAddress);
}

// Only the slave's own address 247 (F7) is answered; a write of one register echoes the request
// whole, check code included.
TEST(ModbusSlaveAddressTest, AnswersWithItsOwnAddress)
{
    TModbusTables tables;
    TModbusSlave slave(247, tables);
    TModbusSlave::TFrame reply{};
    for (const std::uint8_t address : {1, 17, 246}) {
        const Bytes other = Frame(ToHex({address}) + " 03 0000 0001");
        EXPECT_EQ(slave.Serve(other.data(), other.size(), reply).Outcome, TServeOutcome::OtherAddress);
    }
    const Bytes request = Frame("F7 06 0000 0001");
    const TServeResult r = slave.Serve(request.data(), request.size(), reply);
    ASSERT_EQ(r.Outcome, TServeOutcome::Replied);
    EXPECT_EQ(ToHex(Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(r.ReplyLength))), ToHex(request));
}

TEST(ModbusSlaveAddressTest, SeveralAddressesShareTheTablesAndAnswerEachWithItsOwn)
{
    TModbusTables tables;
    // The three addresses share one set of tables, so a write made through 17 (0x11) is read back
    // through 1 and 2, and each reply starts with the address it was asked at.
    TModbusSlave slave(TModbusSlave::TAddresses().set(1).set(2).set(17), tables);
    TModbusSlave::TFrame reply{};
    for (const std::uint8_t address : {3, 16, 18, 247, 248, 255}) {
        const Bytes other = Frame(ToHex({address}) + " 03 0000 0001");
        EXPECT_EQ(slave.Serve(other.data(), other.size(), reply).Outcome, TServeOutcome::OtherAddress) << int(address);
    }
    const Bytes write = Frame("11 06 0005 BEEF");
    ASSERT_EQ(slave.Serve(write.data(), write.size(), reply).Outcome, TServeOutcome::Replied);
    for (const std::uint8_t address : {1, 2, 17}) {
        const Bytes read = Frame(ToHex({address}) + " 03 0005 0001");
        const TServeResult r = slave.Serve(read.data(), read.size(), reply);
        ASSERT_EQ(r.Outcome, TServeOutcome::Replied);
        EXPECT_EQ(ToHex(Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(r.ReplyLength))),
                  ToHex(Frame(ToHex({address}) + " 03 02 BEEF")));
    }
}

// Each TArrivals bit marks a byte position where a read began, and position 0 is always set here.
// A leading part that checks is cut first. Otherwise a read start cuts off the garbage only where
// a checking frame begins there: at 5 the cut happens, while at 6, which is inside the request,
// all 13 bytes stay together. A read start alone never parts a frame whose check fails, and fewer
// than 4 bytes stay whole.
TEST(LeadingFrameLengthTest, FramesThatCameTogetherArePartedWhereACheckCodeHolds)
{
    const Bytes request = Frame("01 03 0000 0002"), broadcast = Frame("00 06 0014 5A14");
    const Bytes garbage{0xFF, 0x00, 0x55, 0xAA, 0x13};
    const auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Where reads began: 0 and the positions given.
    const auto reads = [](std::initializer_list<std::size_t> starts) {
        TArrivals arrivals;
        arrivals.set(0);
        for (const std::size_t at : starts) arrivals.set(at);
        return arrivals;
    };
    Bytes badCheck = request;
    badCheck.back() ^= 1;
    std::initializer_list<std::size_t> byteByByte = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const struct {
        const char* name;
        Bytes bytes;
        TArrivals arrivals;
        std::size_t first;
    } cases[] = {
        {"one frame", request, reads({}), request.size()},
        {"one frame in several reads", request, reads({2, 5}), request.size()},
        {"a broadcast and a request", join(broadcast, request), reads({}), broadcast.size()},
        {"three frames", join(join(request, broadcast), request), reads({}), request.size()},
        {"a request, then garbage read apart", join(request, garbage), reads({8}), request.size()},
        {"garbage and a request in one read: no part checks", join(garbage, request), reads({}), 13},
        {"garbage, then a request read apart", join(garbage, request), reads({5}), 5},
        {"garbage in two reads, then a request", join(garbage, request), reads({2, 5}), 5},
        {"garbage, then a request byte by byte", join(garbage, request), reads(byteByByte), 5},
        {"garbage, then a request read in two parts", join(garbage, request), reads({5, 9}), 5},
        {"garbage, then a request with a byte of it in the same read", join(garbage, request), reads({6}), 13},
        {"a bad check code with its end read apart", badCheck, reads({4}), badCheck.size()},
        {"fewer than 4 bytes", Bytes{0x01, 0x02}, reads({1}), 2},
    };
    for (const auto& c : cases) EXPECT_EQ(LeadingFrameLength(c.bytes.data(), c.bytes.size(), c.arrivals), c.first) << c.name;
}

// A request of this slave's received together with noise before it is taken out whole; what
// does not end in one stays as it came.
TEST(FirstPartLengthTest, ARequestIsTakenOutOfNoiseOnlyWholeAndOurs)
{
    // Noise in front is cut off only when what follows it is a whole request for address 1 or 17,
    // with a served function, at the length its function gives, whose check code holds and which
    // reaches the end of the bytes. Otherwise everything stays one piece: 5 + 8 = 13 for another
    // slave's request, 5 + 4 = 9 for function 07, 5 + 7 = 12 without the first byte, and 5 + 8 + 5
    // = 18 when more noise follows.
    TModbusTables tables;
    TModbusSlave slave(TModbusSlave::TAddresses().set(1).set(17), tables);
    const Bytes noise = Hex("FF 00 55 AA 13"), request = Frame("01 03 0000 0002"), broadcast = Frame("00 06 0014 5A14");
    const auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    Bytes badCheck = request;
    badCheck.back() ^= 1;
    const Bytes headless(request.begin() + 1, request.end());
    const struct {
        const char* name;
        Bytes bytes;
        std::size_t first;
    } cases[] = {
        {"a request", request, 8},
        {"a broadcast, then a request: parted where the check code holds", join(broadcast, request), 8},
        {"a request, then noise", join(request, noise), 8},
        {"noise, then a request", join(noise, request), 5},
        {"noise, then a request for the other address", join(noise, Frame("11 03 0000 0002")), 5},
        {"noise, then a write of registers", join(noise, Frame("01 10 0003 0002 04 000A 0102")), 5},
        {"noise, then a write of coils", join(noise, Frame("01 0F 0008 0003 01 05")), 5},
        {"noise, then a read and write", join(noise, Frame("01 17 0001 0004 0005 0001 02 7777")), 5},
        {"the start of a request, then the request", join(Hex("01 03 00"), request), 3},
        {"noise, then another slave's request", join(noise, Frame("02 03 0000 0002")), 13},
        {"noise, then a broadcast", join(noise, broadcast), 13},
        {"noise, then a request with a bad check code", join(noise, badCheck), 13},
        {"noise, then a function not served", join(noise, Frame("01 07")), 9},
        {"noise, then a request without its first byte", join(noise, headless), 12},
        {"noise, then a request and more noise", join(join(noise, request), noise), 18},
        {"noise only", noise, 5},
        {"three bytes", Hex("01 03 00"), 3},
    };
    for (const auto& c : cases) EXPECT_EQ(slave.FirstPartLength(c.bytes.data(), c.bytes.size(), TArrivals{}), c.first) << c.name;

    // Where the reads began still parts first: another slave's request read on its own after noise.
    TArrivals readStarts;
    readStarts.set(noise.size());
    const Bytes foreign = join(noise, Frame("02 03 0000 0002"));
    EXPECT_EQ(slave.FirstPartLength(foreign.data(), foreign.size(), readStarts), noise.size());
}

// Random noise in which no leading part checks is seldom taken for a request, even by a slave
// that serves every address and with a served function code where a request of its length would
// carry it: the check code has to hold by chance, 1 in 65536 (about 0.3 of these runs).
TEST(FirstPartLengthTest, RandomNoiseIsNotTakenForARequest)
{
    // The fixed seed makes every run draw the same bytes. Blocks are 8 to 64 bytes long, and on
    // even runs a function 1 to 6 is placed where an 8-byte request ending at the block's end
    // would carry it. Runs where a leading part already checks, or where the whole block checks,
    // are skipped, so only noise counts.
    TModbusTables tables;
    TModbusSlave::TAddresses every;
    every.set();
    TModbusSlave slave(every, tables);
    std::mt19937 random(20261214);
    int noisy = 0, takenApart = 0;
    for (int run = 0; run < 20000; ++run) {
        Bytes bytes(8 + random() % 57);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        // A function code and length that fit a request more often than chance would have them.
        if (run % 2 == 0) bytes[bytes.size() - 7] = static_cast<std::uint8_t>(1 + random() % 6);
        if (LeadingFrameLength(bytes.data(), bytes.size(), TArrivals{}) != bytes.size() || ModbusCrc16(bytes.data(), bytes.size()) == 0) continue;
        ++noisy;
        if (slave.FirstPartLength(bytes.data(), bytes.size(), TArrivals{}) != bytes.size()) ++takenApart;
    }
    EXPECT_GT(noisy, 19000);
    EXPECT_LE(takenApart, 2);
}

// Each outcome gets its own text after the arrow: the reply with its check code, the exception's
// code and name, the reason a broadcast got no reply, or why the request was ignored.
TEST_F(SlaveFixture, ReportLines)
{
    const struct {
        Bytes request;
        std::string line;
    } cases[] = {
        {Frame("01 03 0000 0001"), "01 03 00 00 00 01 84 0A -> 01 03 02 00 00 B8 44"},
        {Frame("01 03 2710 0001"), "01 03 27 10 00 01 8F 7B -> 01 83 02 C0 F1 (exception 02: illegal data address)"},
        {Frame("01 07"), "01 07 41 E2 -> 01 87 01 82 30 (exception 01: illegal function)"},
        {Frame("00 06 0000 0001"), "00 06 00 00 00 01 49 DB -> no reply (broadcast carried out)"},
        {Frame("00 05 0000 0001"), "00 05 00 00 00 01 0D DB -> no reply (broadcast refused, exception 03: illegal data value)"},
        {Frame("02 03 0000 0001"), "02 03 00 00 00 01 84 39 -> ignored: another address"},
        {Hex("01 03 00 00 00 01 84 0B"), "01 03 00 00 00 01 84 0B -> ignored: check code failed"},
        {Hex("01 03"), "01 03 -> ignored: too short for a frame"},
        {FrameOfLength(257), ToHex(FrameOfLength(257)) + " -> ignored: 257 bytes, longer than a frame (256)"},
    };
    for (const auto& c : cases) {
        const TServeResult r = slave.Serve(c.request.data(), c.request.size(), reply);
        EXPECT_EQ(DescribeServe(c.request.data(), c.request.size(), r, reply.data()), c.line);
    }
}
