// The package unit of OrvaneCommDesign: what the package says about itself. Its units'
// initialisation runs after that of the run-time libraries it is linked against (the dynamic
// loader initialises a library's dependencies first).
#include "comm/internal/ProductSettings.h"
#include "platform/designer/DesignPackage.h"

namespace Orvanecommdesign {

namespace {

#include "design/TOVCOMMDEVICE.xpm"

#define ORVANE_DESIGN_DESCRIPTION "Orvane CommPort Designtime Library, " ORVANE_PRODUCT_HOMEPAGE

const Designer::TPackageInfo kPackageInfo{
    ORVANE_DESIGN_DESCRIPTION,
    true,   // design-time only
    false,  // not rebuilt implicitly
    {"OrvaneComm32", "OrvaneComm32Dialogs", "OrvaneDesignIntf", "Qt6Widgets"},
    {"Orvanecommdesign", "Ovcommdesigneditors"},
    "1.5.0.1",
    "1.5.0.1",
    "Orvane CommPort Component",
    ORVANE_DESIGN_DESCRIPTION,
    {{"TOVCOMMDEVICE", TOVCOMMDEVICE}},
};

}  // namespace

}  // namespace Orvanecommdesign

extern "C" const Designer::TPackageInfo* GetPackageInfo()
{
    return &Orvanecommdesign::kPackageInfo;
}
