/*
 * Loads a design-time package with the dynamic loader, requires its exported description record,
 * and then calls each contained unit's Register, found by its mangled name. While a unit
 * registers, the registry is told which package is registering, so palette entries and editors get
 * tagged with it. Destruction removes those tags' entries and unloads the library.
 */
#include "platform/designer/DesignPackage.h"

#include <dlfcn.h>

#include "platform/designer/DesignRegistry.h"

namespace Designer {

const TPackageBitmap* TPackageInfo::FindBitmap(std::string_view name) const
{
    for (const TPackageBitmap& b : Bitmaps) {
        if (name == b.Name) return &b;
    }
    return nullptr;
}

// For unit "Foo" this gives "_ZN3Foo8RegisterEv".
std::string RegisterSymbol(std::string_view unit)
{
    // The Itanium C++ name of unit::Register(): nested name, each part prefixed by its length.
    return "_ZN" + std::to_string(unit.size()) + std::string(unit) + "8RegisterEv";
}

TDesignPackage::TDesignPackage(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)), info_(nullptr)
{
    if (handle_ == nullptr) throw EPackageError(Rtl::FromUtf8(dlerror()));
    const auto getInfo = reinterpret_cast<TGetPackageInfo>(dlsym(handle_, GetPackageInfoSymbol));
    if (getInfo != nullptr) info_ = getInfo();
    // Reached both when the symbol is missing and when it returns null; the library is closed here
    // because a throwing constructor runs no destructor.
    if (info_ == nullptr) {
        dlclose(handle_);
        throw EPackageError(Rtl::FromUtf8(path + ": not a design-time package (no " + GetPackageInfoSymbol + ")"));
    }
}

TDesignPackage::~TDesignPackage()
{
    // Registrations are removed before dlclose, as they hold pointers the package supplied.
    UnregisterPackage(this);
    dlclose(handle_);
}

int TDesignPackage::Register()
{
    int registered = 0;
    for (const char* unit : info_->Contains) {
        const auto registerUnit = reinterpret_cast<void (*)()>(dlsym(handle_, RegisterSymbol(unit).c_str()));
        if (registerUnit == nullptr) continue;
        SetRegisteringPackage(this);
        try {
            registerUnit();
        } catch (...) {
            // Cleared before rethrowing, so that later registrations made outside a package are
            // not tagged with this one.
            SetRegisteringPackage(nullptr);
            throw;
        }
        SetRegisteringPackage(nullptr);
        ++registered;
    }
    return registered;
}

}  // namespace Designer
