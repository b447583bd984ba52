#pragma once
// A fresh directory under /tmp for one test, removed with everything in it afterwards.
#include <string>

namespace TestSupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Creates the file (and its folders) with the given content; returns its path.
    std::string WriteFile(const std::string& relative, const std::string& content) const;
    std::string MakeDir(const std::string& relative) const;
    std::string Symlink(const std::string& target, const std::string& relative) const;

private:
    std::string path_;
};

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool hadValue_;
    std::string oldValue_;
};

}  // namespace TestSupport
