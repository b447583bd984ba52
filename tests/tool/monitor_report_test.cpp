// What kestrion-monitor prints of an event: the line for people, the CSV row and the JSON
// object, over a table of events; and the summary per slave.
#include <gtest/gtest.h>

#include "tests/tool/ModbusBytes.h"
#include "tool/monitor/MonitorReport.h"

using namespace Kestrion;
using namespace ModbusTest;
using std::chrono::microseconds;

namespace {

TBusEvent Event(TBusEventKind kind, const std::string& request, const std::string& reply, std::optional<microseconds> response,
                unsigned flags)
{
    // The time point is left at the clock's zero because every report call below is given "T" as
    // its time text.
    return {kind, request.empty() ? Bytes{} : Frame(request), reply.empty() ? Bytes{} : Frame(reply), TMonitorClock::time_point{},
            response, flags};
}

}  // namespace

// Each case pairs one event with its human line, CSV row and JSON object. The second case shows a
// CSV field with a comma being quoted and flags joined by ';' where the line uses ", ". Events
// without a reply leave their CSV columns empty and drop those keys from the JSON. The
// check-failed event has only the reply "FF 00" and still gets address 255 and function 00 from
// it.
TEST(MonitorReportTest, EachEventInTheThreeForms)
{
    const struct {
        TBusEvent event;
        std::string line, csv, json;
    } cases[] = {
        {Event(TBusEventKind::Exchange, "01 03 00 00 00 02", "01 03 04 00 00 00 01", microseconds(3912), 0),
         "T  1 03  read 2 holding registers from 0  ->  0=0 (0x0000) 1=1 (0x0001)  3.912 ms",
         "T,exchange,1,03,read 2 holding registers from 0,01 03 00 00 00 02 C4 0B,01 03 04 00 00 00 01 3B F3,0=0 (0x0000) 1=1 (0x0001),3.912,",
         R"j({"time":"T","kind":"exchange","address":1,"function":"03","asked":"read 2 holding registers from 0",)j"
         R"j("request":"01 03 00 00 00 02 C4 0B","reply":"01 03 04 00 00 00 01 3B F3","values":"0=0 (0x0000) 1=1 (0x0001)",)j"
         R"j("response_ms":3.912,"flags":[]})j"},
        {Event(TBusEventKind::Exchange, "02 17 00 01 00 01 00 05 00 01 02 00 07", "02 97 02", microseconds(5000),
               flagTwoMasters | flagShortSilence),
         "T  2 17  read 1 registers from 1, write 1 from 5  ->  exception 02: illegal data address  5.000 ms  [two masters, short silence]",
         "T,exchange,2,17,\"read 1 registers from 1, write 1 from 5\",02 17 00 01 00 01 00 05 00 01 02 00 07 41 3F,02 97 02 3F F1,"
         "exception 02: illegal data address,5.000,two masters;short silence",
         R"j({"time":"T","kind":"exchange","address":2,"function":"17","asked":"read 1 registers from 1, write 1 from 5",)j"
         R"j("request":"02 17 00 01 00 01 00 05 00 01 02 00 07 41 3F","reply":"02 97 02 3F F1",)j"
         R"j("values":"exception 02: illegal data address","response_ms":5.000,"flags":["two masters","short silence"]})j"},
        {Event(TBusEventKind::NoReply, "05 03 00 00 00 02", "", std::nullopt, 0),
         "T  5 03  read 2 holding registers from 0  ->  no reply",
         "T,no reply,5,03,read 2 holding registers from 0,05 03 00 00 00 02 C5 8F,,,,",
         R"j({"time":"T","kind":"no reply","address":5,"function":"03","asked":"read 2 holding registers from 0",)j"
         R"j("request":"05 03 00 00 00 02 C5 8F","flags":[]})j"},
        {Event(TBusEventKind::Broadcast, "00 06 00 01 00 05", "", std::nullopt, 0), "T  0 06  write register 1  (broadcast)",
         "T,broadcast,0,06,write register 1,00 06 00 01 00 05 19 D8,,,,",
         R"j({"time":"T","kind":"broadcast","address":0,"function":"06","asked":"write register 1","request":"00 06 00 01 00 05 19 D8","flags":[]})j"},
        {Event(TBusEventKind::CheckFailed, "", "FF 00", std::nullopt, flagGapInside), "T  check failed: FF 00 40 40  [gap inside frame]",
         "T,check failed,255,00,,,FF 00 40 40,,,gap inside frame",
         R"j({"time":"T","kind":"check failed","address":255,"function":"00","reply":"FF 00 40 40","flags":["gap inside frame"]})j"},
    };
    for (const auto& c : cases) {
        // A response of 3912 microseconds appears as "3.912 ms", always with three decimals.
        EXPECT_EQ(EventLine(c.event, "T", TRegisterFormat::Plain), c.line);
        EXPECT_EQ(CsvRow(c.event, "T", TRegisterFormat::Plain), c.csv);
        EXPECT_EQ(JsonLine(c.event, "T", TRegisterFormat::Plain), c.json);
    }
}

// Slave 1 has three requests whose replies all count, and the 0x83 reply is also counted as an
// exception. Its response times of 4, 2 and 3 ms give min 2.000, p50 3.000 and max 4.000. Slave 2
// has no timed reply, so its row has no response part. The check-failed frame goes to the line
// totals and not to any slave, and the two-masters flag on slave 2's event adds one to "two
// masters".
TEST(MonitorReportTest, TheSummaryCountsPerSlave)
{
    TMonitorSummary summary;
    summary.Add(Event(TBusEventKind::Exchange, "01 03 00 00 00 01", "01 03 02 00 00", microseconds(4000), 0));
    summary.Add(Event(TBusEventKind::Exchange, "01 03 00 00 00 01", "01 03 02 00 00", microseconds(2000), 0));
    summary.Add(Event(TBusEventKind::Exchange, "01 03 27 10 00 01", "01 83 02", microseconds(3000), 0));
    summary.Add(Event(TBusEventKind::NoReply, "02 03 00 00 00 01", "", std::nullopt, flagTwoMasters));
    summary.Add(Event(TBusEventKind::CheckFailed, "", "FF", std::nullopt, 0));
    EXPECT_EQ(summary.Text(),
              "slave 1: requests 3, replies 3, exceptions 1, no reply 0, check failed 0, wrong address 0; response ms min 2.000, "
              "p50 3.000, max 4.000\n"
              "slave 2: requests 1, replies 0, exceptions 0, no reply 1, check failed 0, wrong address 0\n"
              "line: broadcasts 0, replies without request 0, frames failing their check 1, two masters 1\n");
}
