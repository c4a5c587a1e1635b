// Starting plantdb for the tests with fork and exec, its streams on files.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "spawn.h"

// Start forks a child that puts its standard streams on the invocation's files, changes directory
// and execs the program; the parent gets the pid. RunProgram and KillProgramAfter then poll that
// pid with waitpid and WNOHANG, and after a SIGKILL wait again so that no zombie stays.
static pid_t Start(const Invocation& run)
{
    // The pointers borrow the strings in run, which must outlive the execv.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(run.program.c_str()));
    for (const std::string& arg : run.args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The files are opened before chdir, so relative stream paths start from the caller's
    // directory.
    const std::string inPath = run.inPath.empty() ? "/dev/null" : run.inPath;
    const int in = open(inPath.c_str(), O_RDONLY);
    const int out = open(run.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(run.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(run.directory.c_str()) != 0 || dup2(in, 0) < 0 ||
        dup2(out, 1) < 0 || dup2(err, 2) < 0)
        _exit(127);
    execv(run.program.c_str(), argv.data());
    // _exit, unlike exit, skips the exit handlers and stdio buffers copied from the test process.
    _exit(127);
}

int RunProgram(const Invocation& run, int timeoutSeconds)
{
    const pid_t pid = Start(run);
    if (pid < 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal has no exit code and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool KillProgramAfter(const Invocation& run, long microseconds)
{
    const pid_t pid = Start(run);
    if (pid < 0)
        return false;
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
    int status = 0;
    // A child that has already ended is reaped here, so its pid must not be signalled afterwards.
    const bool running = waitpid(pid, &status, WNOHANG) == 0;
    if (running) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return running;
}
