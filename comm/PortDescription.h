#pragma once
// What the machine says about one serial port: its device, its stable links, and for a USB
// adapter who made it and which of its interfaces it is. Read from sysfs and the device
// directory (both movable by the environment, see DevicePaths.h); nothing is opened.
#include <string>
#include <vector>

#include "platform/rtl/Export.h"
#include "platform/rtl/UnicodeString.h"

namespace OrvaneComm32 {

using Rtl::UnicodeString;

struct TCommPortDescription {
    UnicodeString Name;      // the port's name, as the port list gives it
    std::string DevicePath;  // the device the engine opens for it, links followed
    std::string ById;        // the link in <device directory>/serial/by-id that leads to it
    std::string ByPath;      // the link in <device directory>/serial/by-path
    // USB adapters only (empty otherwise): as the USB device and its interface tell.
    std::string VendorId, ProductId, SerialNumber, Manufacturer, Product, Interface;
    std::string Driver;  // the kernel driver of the port's device
    bool Present = true;  // false when DevicePath leads to no device (the port cannot open)
};

// The description of the port of that name (a COM<n> name is followed to its device).
ORVANE_EXPORT TCommPortDescription DescribePort(const UnicodeString& name);

// A few lines for a person (a hover text): the device (", not present" after it when there is
// none there), maker and product, USB ids, serial number and interface, driver, and the two
// links; what is not known is left out.
ORVANE_EXPORT UnicodeString DescriptionText(const TCommPortDescription& port);

}  // namespace OrvaneComm32
