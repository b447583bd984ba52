#pragma once
// The data a simulated Modbus slave serves: four tables, each with the addresses
// 0 to TModbusTables::Size - 1, filled at construction with a content a tester can predict.
#include <cstdint>
#include <vector>

namespace Kestrion {

class TModbusTables {
public:
    static constexpr unsigned Size = 10000;

    // The default content:
    //   coil i            on when i is even           (bytes 55 55 ... on the line)
    //   discrete input i  on when i is a multiple of 3 (bytes 49 92 24 49 ...)
    //   holding register i = i                        (0x0000 ... 0x270F)
    //   input register i   = 0x1000 + i               (0x1000 ... 0x370F)
    TModbusTables();

    static bool DefaultCoil(unsigned address) { return address % 2 == 0; }
    static bool DefaultDiscreteInput(unsigned address) { return address % 3 == 0; }
    static std::uint16_t DefaultHoldingRegister(unsigned address) { return static_cast<std::uint16_t>(address); }
    static std::uint16_t DefaultInputRegister(unsigned address) { return static_cast<std::uint16_t>(0x1000 + address); }

    // Bit tables hold 0 or 1 per address.
    std::vector<std::uint8_t> Coils;
    std::vector<std::uint8_t> DiscreteInputs;
    std::vector<std::uint16_t> HoldingRegisters;
    std::vector<std::uint16_t> InputRegisters;
};

}  // namespace Kestrion
