// The console on Linux and other POSIX systems: the command line is taken
// as UTF-8, and text goes out as the bytes it is.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "console.h"

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

// A standard descriptor that is closed would be handed to the next file
// opened, and the tool's output would then land in a database. Each one
// that is closed is taken by /dev/null opened the other way round, so that
// reading or writing it still fails as it would have.
static void HoldClosedDescriptor(int fd, int flags)
{
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        return;
    const int held = open("/dev/null", flags);
    if (held >= 0 && held != fd) {
        dup2(held, fd);
        close(held);
    }
}

void PrepareStandardStreams()
{
    HoldClosedDescriptor(0, O_WRONLY);
    HoldClosedDescriptor(1, O_RDONLY);
    HoldClosedDescriptor(2, O_RDONLY);
    // Windows knows no SIGPIPE: a write to a pipe whose reader has gone
    // fails there, and plantdb reports it with exit code 74. Ignoring the
    // signal gives the same here, instead of an end by signal.
    signal(SIGPIPE, SIG_IGN);
}

bool WriteUtf8(FILE* stream, const std::string& text)
{
    return fwrite(text.data(), 1, text.size(), stream) == text.size();
}

bool IsConsoleInput(FILE*)
{
    return false;
}

size_t ReadConsoleText(FILE* stream, unsigned char* buffer, size_t size, int* pError)
{
    const size_t got = fread(buffer, 1, size, stream);
    if (got == 0 && ferror(stream))
        *pError = errno;
    return got;
}
