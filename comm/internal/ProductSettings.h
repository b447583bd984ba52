#pragma once
// The library maker's rights line and addresses, shown by the about dialog and named in the
// design-time package's description. Kept here only; plain string literals so that they can
// be joined to UTF-16 and UTF-8 texts alike.
#define ORVANE_PRODUCT_RIGHTS "Copyright (C) 2008-2024 Orvane Software"
#define ORVANE_PRODUCT_HOMEPAGE "https://www.orvane.example/"
#define ORVANE_PRODUCT_MAIL "support@orvane.example"
