/*
 * Sizes the four tables to Size entries each and fills every address with its Default value, so
 * any read is predictable.
 */
#include "tool/slave/ModbusTables.h"

namespace Kestrion {

TModbusTables::TModbusTables() : Coils(Size), DiscreteInputs(Size), HoldingRegisters(Size), InputRegisters(Size)
{
    for (unsigned i = 0; i < Size; ++i) {
        Coils[i] = DefaultCoil(i);
        DiscreteInputs[i] = DefaultDiscreteInput(i);
        HoldingRegisters[i] = DefaultHoldingRegister(i);
        InputRegisters[i] = DefaultInputRegister(i);
    }
}

}  // namespace Kestrion
