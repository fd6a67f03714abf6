#pragma once
// A private temporary folder for one test, removed with everything in it when
// the object goes out of scope. Tests write only here, never into the source tree.

#include <filesystem>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return root; }
    /// Full path of `name` inside the folder, as a string.
    std::string file(const std::string& name) const;

private:
    std::filesystem::path root;
};

/// Whole contents of a file (empty when it cannot be read).
std::vector<unsigned char> readBytes(const std::string& path);
/// Writes `bytes` to `path`, replacing it. Returns false on failure.
bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);
/// Folder of the checked-in test fixtures (tests/data).
std::string testDataDir();
