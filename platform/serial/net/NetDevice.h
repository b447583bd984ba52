#pragma once
// A port on another machine, behind the serial device interface: a TCP connection to a serial
// port server, speaking telnet with the COM-PORT-OPTION (rfc2217://) or carrying bytes only
// (tcp://).
//
// What differs from a local port:
// - Open connects and, for rfc2217://, negotiates; each step and each answer the server owes
//   is waited for at most the answer time-out (ORVANECOMM_NET_TIMEOUT_MS, default 5000 ms).
// - SetCommState sends every setting and checks each answer: a server that answers another
//   baud rate, data size, parity, stop size or flow control, or none in time, has refused it.
//   A server that never answers DTR and RTS control has a port without modem lines, and the
//   lines are then left alone as on a pseudo-terminal. tcp:// carries no settings: its
//   SetCommState takes any block and sends nothing.
// - Modem status and the line events come from the server's notifications; tcp:// has none.
// - Received bytes are taken from the connection while the device's input buffer has room:
//   once it is full the connection is not read, and the sender is held back by the
//   connection's own flow control (a server need not support the COM-PORT-OPTION's
//   flow-control suspension, and tcp:// has none).
// - WriteFile returns when every byte is in the connection's send buffer, or with the bytes
//   taken so far when the connection has taken none for the answer time-out.
// - EV_TXEMPTY and WaitTransmitted mean that the connection has sent every byte onto the
//   network: not that the server has them, nor that its line has sent them.
// - A connection closed or broken by the server or the network is the device gone.
#include <string>

#include "platform/serial/SerialDevice.h"

namespace Serial::Net {

// Opens a network name (see NetName.h); nullptr, with the reason in the failure text, when the
// name is malformed (nothing is looked up then), the host cannot be found or reached in time,
// or the server does not negotiate or refuses a setting.
TSerialDevice* OpenNetDevice(const std::string& name);

}  // namespace Serial::Net
