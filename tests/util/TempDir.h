#pragma once
#include <filesystem>
#include <string>

// A fresh folder under /tmp, removed with everything in it when this goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Writes `content` to the file `name` inside the folder and returns its path.
    std::filesystem::path writeFile(const std::string& name, const std::string& content) const;

private:
    std::filesystem::path path_;
};

// Reads a whole file as bytes.
std::string ReadFileBytes(const std::filesystem::path& path);
// Creates or empties `path` and writes `content` into it; throws when it cannot.
void WriteFileBytes(const std::filesystem::path& path, const std::string& content);
