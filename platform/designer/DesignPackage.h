#pragma once
// Design-time packages: shared libraries that the designer loads with the dynamic loader. A
// package exports GetPackageInfo (its description record) and, in each of its units that
// registers anything, <unit>::Register(). Loading a package loads the run-time libraries it is
// linked against first, so their units are initialised before the package's own.
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Export.h"
#include "platform/rtl/TObject.h"

namespace Designer {

using Rtl::Exception;

// A palette picture: an XPM image, named by its class in capitals.
struct TPackageBitmap {
    const char* Name;
    const char* const* Xpm;
};

// What a package says about itself (its description, information record, version and
// resources).
struct ORVANE_EXPORT TPackageInfo {
    const char* Description;  // shown in the list of installed packages
    bool DesignTimeOnly;
    bool ImplicitBuild;
    std::vector<const char*> Requires;  // the libraries it is linked against
    std::vector<const char*> Contains;  // its units, in initialisation order
    const char* FileVersion;
    const char* ProductVersion;
    const char* ProductName;
    const char* FileDescription;
    std::vector<TPackageBitmap> Bitmaps;

    // The bitmap of that name, or null.
    const TPackageBitmap* FindBitmap(std::string_view name) const;
};

// The C name under which a package exports its record.
using TGetPackageInfo = const TPackageInfo* (*)();
inline constexpr char GetPackageInfoSymbol[] = "GetPackageInfo";

// The exported name of the function Register() in a unit's namespace.
ORVANE_EXPORT std::string RegisterSymbol(std::string_view unit);

class ORVANE_EXPORT EPackageError : public Exception {
public:
    using Exception::Exception;
};

class ORVANE_EXPORT TDesignPackage {
public:
    // Loads the library; raises EPackageError when it cannot be loaded (the loader's message)
    // or exports no package record.
    explicit TDesignPackage(const std::string& path);
    // Takes the package's registrations away, then unloads it.
    ~TDesignPackage();
    TDesignPackage(const TDesignPackage&) = delete;
    TDesignPackage& operator=(const TDesignPackage&) = delete;

    const TPackageInfo& Info() const { return *info_; }
    // Calls Register of every contained unit that has one, in unit order; returns how many did.
    int Register();

private:
    void* handle_;
    const TPackageInfo* info_;
};

}  // namespace Designer

// Defined by each package (and found by the designer under GetPackageInfoSymbol).
extern "C" ORVANE_EXPORT const Designer::TPackageInfo* GetPackageInfo();
