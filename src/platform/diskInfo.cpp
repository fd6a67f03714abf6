/*
 * Answers two questions about a path on Linux: the free space on its file system, taken from
 * statvfs, and the type of the mount holding it. The mount type comes from scanning mountinfo text
 * for the longest mount point that is a whole-component prefix of the path's canonical form.
 * isOnCdRom builds on that scan.
 */
#include "platform/diskInfo.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/statvfs.h>

namespace {

// Mount points escape space, tab, newline and backslash as three octal digits.
std::string unescapeMountPoint(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // An escape needs three more characters after the backslash. Example: "\040" becomes a
        // space. A backslash not followed by three octal digits is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// True when `mountPoint` is `path` or one of its folders, compared by whole components.
bool holds(const std::string& mountPoint, const std::string& path)
{
    // The root mount point holds every path.
    if (mountPoint == "/") return true;
    if (path.compare(0, mountPoint.size(), mountPoint) != 0) return false;
    // Example: "/mnt/cd" holds "/mnt/cd" and "/mnt/cd/a" but not "/mnt/cdrom".
    return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

std::string canonicalOf(const std::string& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return {};
    std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    // weakly_canonical resolves links in the part of the path that exists and keeps the rest, so a
    // file not yet created still maps to its real folder.
    return error ? std::string() : canonical.lexically_normal().string();
}

} // namespace

FileResult DiskInfo::freeSpace(const std::string& path, uint64_t& bytes)
{
    struct statvfs fs;
    if (::statvfs(path.c_str(), &fs) != 0) {
        FileResult r;
        r.error = errno;
        r.stage = FileResult::Create;
        return r;
    }
    bytes = static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
    return {};
}

bool DiskInfo::isOnCdRom(const std::string& path)
{
    std::ifstream in("/proc/self/mountinfo");
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    return isOnCdRom(path, text.str());
}

bool DiskInfo::isOnCdRom(const std::string& path, const std::string& mountinfo)
{
    const std::string type = mountTypeOf(path, mountinfo);
    return type == "iso9660" || type == "udf";
}

std::string DiskInfo::mountTypeOf(const std::string& path, const std::string& mountinfo)
{
    const std::string canonical = canonicalOf(path);
    if (canonical.empty()) return {};
    std::istringstream lines(mountinfo);
    std::string line;
    size_t bestLength = 0;
    std::string bestType;
    bool found = false;
    while (std::getline(lines, line)) {
        // ID parent major:minor root mount-point options [optional fields...] - type source options
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, field;
        if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
        // Skips the options and any optional fields up to the "-" separator. A line without one is
        // dropped.
        while (fields >> field && field != "-") {
        }
        std::string type;
        if (field != "-" || !(fields >> type)) continue;
        mountPoint = unescapeMountPoint(mountPoint);
        if (!holds(mountPoint, canonical)) continue;
        // Using >= lets a later line with an equal mount point win, since a later mount hides the
        // earlier one.
        if (!found || mountPoint.size() >= bestLength) {
            found = true;
            bestLength = mountPoint.size();
            bestType = type;
        }
    }
    return bestType;
}
