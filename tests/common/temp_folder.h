// A folder of a test's own under the system's temporary folder. Several
// test programs, and several builds of each, run side by side; a folder
// name they could share would let one remove the other's files. The name
// therefore carries random bits, and the folder is made with a call that
// fails when the name is taken, so that two processes never end up in one
// folder, however their random numbers fall.
#pragma once

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

// Works in `folder` until the end of the scope.
class InFolder {
  public:
    explicit InFolder(const std::filesystem::path& folder)
        : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }

    ~InFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }

    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

  private:
    std::filesystem::path previous_;
};

class TempFolder {
  public:
    enum Entry {
        STAY,  // the current folder stays as it is
        ENTER, // the folder is the current one until the end
    };

    // `purpose` becomes part of the name (letters and digits kept, the rest
    // as '_'), so that a folder left by a crash says whose it was.
    explicit TempFolder(const std::string& purpose, Entry entry = STAY)
    {
        namespace fs = std::filesystem;
        const fs::path base = fs::temp_directory_path();
        std::string tag = purpose.substr(0, 48);
        for (char& c : tag)
            if (!isalnum((unsigned char)c))
                c = '_';
        // random_device alone has been deterministic on some runtimes; the
        // clock keeps two processes apart even there.
        std::random_device device;
        const uint64_t seed =
            uint64_t(device()) << 32 ^ device() ^
            uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count());
        std::mt19937_64 random(seed);
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[17];
            snprintf(suffix, sizeof suffix, "%016llx", (unsigned long long)random());
            const fs::path candidate = base / ("kestova-" + tag + "-" + suffix);
            std::error_code error;
            if (fs::create_directory(candidate, error)) {
                path_ = candidate;
                break;
            }
            if (error && error != std::errc::file_exists)
                throw fs::filesystem_error("cannot make a test folder", candidate, error);
        }
        if (path_.empty())
            throw std::runtime_error("no free test folder name under " + base.string());
        if (entry == ENTER)
            entered_.emplace(path_);
    }

    // Leaves the folder first where it was entered, since a folder that is
    // the current one cannot be removed on Windows. Files a test made
    // read-only are made writable again so that they can go.
    ~TempFolder()
    {
        namespace fs = std::filesystem;
        entered_.reset();
        std::error_code ignored;
        fs::remove_all(path_, ignored);
        if (!fs::exists(path_, ignored))
            return;
        std::error_code walk;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::recursive_directory_iterator it(path_, walk);
        for (; !walk && it != fs::recursive_directory_iterator(); it.increment(walk))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }

    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const
    {
        return path_;
    }

    std::filesystem::path operator/(const std::filesystem::path& name) const
    {
        return path_ / name;
    }

  private:
    std::filesystem::path path_;
    std::optional<InFolder> entered_;
};
