#pragma once
// What kestrion-monitor prints of each event on the line: a line for people, a CSV row or a JSON
// object, and the summary per slave at the end.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tool/common/ModbusDecode.h"
#include "tool/common/ModbusPair.h"

namespace Kestrion {

// "19:42:01.123  01 03  read 2 holding registers from 0  ->  0=0 (0x0000) 1=1 (0x0001)  3.9 ms"
// and the like; wrong things in brackets at the end.
std::string EventLine(const TBusEvent& event, const std::string& time, TRegisterFormat format);
// The CSV header and a row: time, kind, address, function, asked, request, reply, values,
// response ms, flags.
std::string CsvHeader();
std::string CsvRow(const TBusEvent& event, const std::string& time, TRegisterFormat format);
// One JSON object on one line, with the same fields.
std::string JsonLine(const TBusEvent& event, const std::string& time, TRegisterFormat format);

// The counts per slave address and of the line.
class TMonitorSummary {
public:
    void Add(const TBusEvent& event);
    // "slave 1: requests 20, replies 19, exceptions 1, no reply 1, check failed 0; response ms
    // min 3.612, p50 3.901, max 5.110" per slave, then the line's own counts.
    std::string Text() const;

private:
    struct TSlave {
        unsigned Requests = 0, Replies = 0, Exceptions = 0, NoReply = 0, CheckFailed = 0, WrongAddress = 0;
        std::vector<double> ResponseMs;
    };
    std::map<unsigned, TSlave> slaves_;
    unsigned broadcasts_ = 0, unasked_ = 0, checkFailed_ = 0, twoMasters_ = 0;
};

}  // namespace Kestrion
