/*
 * Gives one test a private directory made by mkdtemp under the system temporary directory, removed
 * with everything in it when the TempDir is destroyed, and helpers that create files, folders and
 * symbolic links inside it by relative path. ScopedEnv copies an environment variable's value, or
 * notes that it was unset, before setting it, and puts that state back on destruction.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace TestSupport {

TempDir::TempDir()
{
    // mkdtemp fills in the trailing six X characters in place, so the pattern must sit in a
    // writable buffer, which pattern.data() gives.
    std::string pattern = (fs::temp_directory_path() / "orvane-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(path_, ec);
}

std::string TempDir::WriteFile(const std::string& relative, const std::string& content) const
{
    const fs::path p = fs::path(path_) / relative;
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the content is written before
    // the path is returned.
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
}

std::string TempDir::MakeDir(const std::string& relative) const
{
    const fs::path p = fs::path(path_) / relative;
    fs::create_directories(p);
    return p.string();
}

std::string TempDir::Symlink(const std::string& target, const std::string& relative) const
{
    const fs::path p = fs::path(path_) / relative;
    fs::create_directories(p.parent_path());
    // The target is stored as given; a relative target is resolved from the link's own folder, not
    // from the test's working directory.
    fs::create_symlink(target, p);
    return p.string();
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name)
{
    const char* old = std::getenv(name);
    hadValue_ = old != nullptr;
    // getenv's pointer may not survive the setenv below, so the old value is copied first.
    if (hadValue_) oldValue_ = old;
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    // A variable that was unset before is unset again rather than left set to an empty value.
    if (hadValue_) setenv(name_.c_str(), oldValue_.c_str(), 1);
    else unsetenv(name_.c_str());
}

}  // namespace TestSupport
