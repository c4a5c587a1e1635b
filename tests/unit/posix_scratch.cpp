// The POSIX tests' scratch file systems and forked, restricted children.
#include "posix_scratch.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace fs = std::filesystem;

ScratchMount::ScratchMount(fs::path target) : target_(std::move(target))
{
    fs::create_directory(target_);
}

ScratchMount::ScratchMount(ScratchMount&& other) noexcept
    : target_(std::move(other.target_)), mounted_(other.mounted_), error_(std::move(other.error_))
{
    other.mounted_ = false;
}

ScratchMount::~ScratchMount()
{
    // A loop device set to clear itself goes with the last unmount.
    if (mounted_)
        umount2(target_.c_str(), MNT_DETACH);
}

void ScratchMount::Fail(const std::string& what, int error)
{
    error_ = what + " for " + target_.string() + ": " + strerror(error) +
             (geteuid() != 0 ? " (this needs root)" : "");
}

ScratchMount ScratchMount::Tmpfs(const fs::path& target, size_t kilobytes)
{
    ScratchMount m(target);
    const std::string options = "size=" + std::to_string(kilobytes) + "k";
    m.mounted_ = mount("tmpfs", target.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!m.mounted_)
        m.Fail("cannot mount a tmpfs", errno);
    return m;
}

ScratchMount ScratchMount::None(const fs::path& target)
{
    return ScratchMount(target);
}

ScratchMount ScratchMount::ReadOnlyBind(const fs::path& target)
{
    ScratchMount m(target);
    m.mounted_ = mount(target.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (!m.mounted_)
        m.Fail("cannot bind-mount", errno);
    else if (mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
             0)
        m.Fail("cannot remount read-only", errno);
    return m;
}

namespace {

// Runs mkfs.ext4 quietly on `image`; false when it cannot be run or fails.
bool MakeExt4(const std::string& image)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // No journal and no blocks kept for root: every block is the test's.
        const char* const argv[] = {"mkfs.ext4", "-q", "-F",          "-O",   "^has_journal",
                                    "-m",        "0",  image.c_str(), nullptr};
        for (const char* program : {"mkfs.ext4", "/sbin/mkfs.ext4", "/usr/sbin/mkfs.ext4"})
            execvp(program, const_cast<char* const*>(argv));
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Attaches `image` to a free loop device that clears itself once nothing
// uses it; returns the device's path, or an empty one with errno set.
// `*pLoop` is the device held open: closed before anything mounts it, the
// device would clear itself at once.
std::string AttachLoop(const std::string& image, int* pLoop)
{
    *pLoop = -1;
    const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    const int file = open(image.c_str(), O_RDWR | O_CLOEXEC);
    std::string device;
    int error = control < 0 || file < 0 ? errno : 0;
    // Another process may take the free device first: try the next one.
    for (int attempt = 0; error == 0 && device.empty() && attempt < 20; ++attempt) {
        const int number = ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0) {
            error = errno;
            break;
        }
        const std::string path = "/dev/loop" + std::to_string(number);
        const int loop = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (loop < 0) {
            error = errno;
            break;
        }
        if (ioctl(loop, LOOP_SET_FD, file) == 0) {
            loop_info64 info;
            memset(&info, 0, sizeof info);
            info.lo_flags = LO_FLAGS_AUTOCLEAR;
            if (ioctl(loop, LOOP_SET_STATUS64, &info) == 0) {
                device = path;
                *pLoop = loop;
                break;
            }
            error = errno;
            ioctl(loop, LOOP_CLR_FD, 0);
        } else if (errno != EBUSY) {
            error = errno;
        }
        close(loop);
    }
    if (control >= 0)
        close(control);
    if (file >= 0)
        close(file);
    errno = error;
    return device;
}

} // namespace

ScratchMount ScratchMount::Ext4(const fs::path& target, size_t kilobytes)
{
    ScratchMount m(target);
    const std::string image = target.string() + ".img";
    const int fd = open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ftruncate(fd, off_t(kilobytes) * 1024) != 0) {
        m.Fail("cannot make an image", errno);
        if (fd >= 0)
            close(fd);
        return m;
    }
    close(fd);
    if (!MakeExt4(image)) {
        m.error_ = "mkfs.ext4 cannot be run or failed on " + image;
        return m;
    }
    int loop = -1;
    const std::string device = AttachLoop(image, &loop);
    if (device.empty()) {
        m.Fail("cannot attach a loop device", errno);
        return m;
    }
    m.mounted_ = mount(device.c_str(), target.c_str(), "ext4", 0, nullptr) == 0;
    if (!m.mounted_)
        m.Fail("cannot mount " + device, errno);
    close(loop);
    return m;
}

uint64_t FreeBytes(const fs::path& path)
{
    struct statvfs st;
    if (statvfs(path.c_str(), &st) != 0)
        throw fs::filesystem_error("cannot ask for free space", path,
                                   std::error_code(errno, std::generic_category()));
    return uint64_t(st.f_bfree) * st.f_frsize;
}

void FillDisk(const fs::path& file, uint64_t leaveFree)
{
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0) << file;
    const std::vector<char> chunk(4096, 'f');
    for (;;) {
        const uint64_t free = FreeBytes(file);
        if (free <= leaveFree)
            break;
        const size_t length = size_t(std::min<uint64_t>(chunk.size(), free - leaveFree));
        if (write(fd, chunk.data(), length) <= 0 || fsync(fd) != 0)
            break; // full before the count said so: as full as it gets
    }
    close(fd);
}

// The coverage build's profile runtime, when linked in: a child that ends
// with _exit would otherwise write no profile.
extern "C" int __llvm_profile_write_file(void) __attribute__((weak));

int RunInChild(const std::function<void()>& body)
{
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        fflush(stdout);
        fflush(stderr);
        if (__llvm_profile_write_file)
            __llvm_profile_write_file();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
