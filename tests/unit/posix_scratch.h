// What the POSIX tests set up around the store: file systems of their own
// in a test's folder (small, nearly full, read-only), and forked children
// that can drop privileges or lower limits without touching the test
// process. Mounting needs root; where it fails, Error() says why, so that
// the test can skip saying so.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

// A file system on a folder for the length of a test; the folder is made.
class ScratchMount {
  public:
    // A memory file system of `kilobytes`.
    static ScratchMount Tmpfs(const std::filesystem::path& target, size_t kilobytes);
    // An ext4 file system of `kilobytes` in an image file beside `target`,
    // through a loop device: unlike tmpfs, ext4 leaves a file grown by the
    // part of an allocation that fitted when the rest does not.
    static ScratchMount Ext4(const std::filesystem::path& target, size_t kilobytes);
    // `target` over itself, read-only from then on.
    static ScratchMount ReadOnlyBind(const std::filesystem::path& target);
    // Only the folder, for a case that needs no file system of its own.
    static ScratchMount None(const std::filesystem::path& target);

    ScratchMount(ScratchMount&& other) noexcept;
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;
    ~ScratchMount();

    // Empty when the file system is in place.
    const std::string& Error() const
    {
        return error_;
    }

  private:
    explicit ScratchMount(std::filesystem::path target);
    void Fail(const std::string& what, int error);

    std::filesystem::path target_;
    bool mounted_ = false;
    std::string error_;
};

// Bytes the file system that holds `path` has free for root.
uint64_t FreeBytes(const std::filesystem::path& path);

// Writes `file` until the file system that holds it has no more than
// `leaveFree` bytes left for root.
void FillDisk(const std::filesystem::path& file, uint64_t leaveFree);

// Runs `body` in a forked child and returns how the child ended: its exit
// status (1 when an expectation failed there, whose report the child
// prints; what `body` passes to _exit), or 128 and the signal that ended it.
int RunInChild(const std::function<void()>& body);
