/*
 * Builds the hover text for one port from its description, with the device line first and then one
 * line per known fact, leaving out every field that is empty.
 */
#include "comm/PortDescription.h"

namespace OrvaneComm32 {

UnicodeString DescriptionText(const TCommPortDescription& port)
{
    std::string text = port.DevicePath + (port.Present ? "" : ", not present");
    // The space goes in only when both parts are there, so a manufacturer without a product gives
    // just the manufacturer.
    const std::string maker = port.Manufacturer + (port.Manufacturer.empty() || port.Product.empty() ? "" : " ") + port.Product;
    if (!maker.empty()) text += "\n" + maker;
    if (!port.VendorId.empty()) text += "\nUSB " + port.VendorId + ":" + port.ProductId;
    if (!port.SerialNumber.empty()) text += ", serial " + port.SerialNumber;
    if (!port.Interface.empty()) text += ", interface " + port.Interface;
    if (!port.Driver.empty()) text += "\ndriver " + port.Driver;
    if (!port.ById.empty()) text += "\n" + port.ById;
    if (!port.ByPath.empty()) text += "\n" + port.ByPath;
    return Rtl::FromUtf8(text);
}

}  // namespace OrvaneComm32
