#pragma once
// The designer program's view of a loaded package: its record, the palette it filled and the
// verbs the registered editors offer.
#include <ostream>

#include "platform/designer/DesignPackage.h"
#include "platform/designer/FormDesigner.h"

namespace DesignHost {

// Writes the package's record, then every palette class with its bitmap and the verbs of its
// editor. Drops one component of each palette class onto the designer's form to ask its editor.
void DescribePackage(const Designer::TDesignPackage& package, Designer::TFormDesigner& designer, std::ostream& out);

}  // namespace DesignHost
