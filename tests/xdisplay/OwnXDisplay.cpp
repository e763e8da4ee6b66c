#include "OwnXDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

namespace
{
// How long the server may take to accept clients. A loaded machine may take many seconds; the limit only decides
// how long a server that never comes up takes to be reported.
constexpr int patienceMilliseconds = 60 * 1000;

std::string contentsOf (std::FILE* file)
{
    std::string text;
    std::rewind (file);
    char chunk[512];

    for (size_t n; (n = std::fread (chunk, 1, sizeof (chunk), file)) > 0;)
        text.append (chunk, n);

    return text;
}

/** Reads what the server writes to its -displayfd: the display number and a newline, once it accepts clients. Empty
    when the server ended or the patience ran out first. */
std::string readDisplayNumber (int fd)
{
    std::string number;
    pollfd ready{fd, POLLIN, 0};

    while (number.empty() || number.back() != '\n')
    {
        const int polled = poll (&ready, 1, patienceMilliseconds);

        if (polled < 0 && errno == EINTR)
            continue;

        if (polled <= 0)
            return {};

        char chunk[16];
        const auto got = read (fd, chunk, sizeof (chunk));

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            return {};

        number.append (chunk, static_cast<size_t> (got));
    }

    number.pop_back();
    return number;
}
} // namespace

OwnXDisplay::OwnXDisplay()
{
    // What the server prints goes to an unnamed file, shown only when it does not come up.
    std::FILE* log = std::tmpfile();
    int numberPipe[2];

    if (log == nullptr || pipe2 (numberPipe, O_CLOEXEC) != 0)
        throw std::runtime_error ("cannot make the pipe and file for the X server");

    const pid_t parent = getpid();
    server = fork();

    if (server == 0)
    {
        // The server must not outlive a test that crashes; SIGTERM lets it remove its lock file.
        prctl (PR_SET_PDEATHSIG, SIGTERM);

        if (getppid() != parent)
            _exit (127);

        dup2 (fileno (log), STDOUT_FILENO);
        dup2 (fileno (log), STDERR_FILENO);

        // dup2 onto the same descriptor would leave it to be closed on exec.
        if (numberPipe[1] == 3)
            fcntl (3, F_SETFD, 0);
        else
            dup2 (numberPipe[1], 3);

        execlp ("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
                static_cast<char*> (nullptr));
        std::perror ("cannot run Xvfb");
        _exit (127);
    }

    close (numberPipe[1]);

    if (server < 0)
    {
        close (numberPipe[0]);
        std::fclose (log);
        throw std::runtime_error ("cannot start a process for the X server");
    }

    const auto number = readDisplayNumber (numberPipe[0]);
    close (numberPipe[0]);

    if (number.empty())
    {
        stopServer();
        const auto printed = contentsOf (log);
        std::fclose (log);
        throw std::runtime_error ("Xvfb did not come up:\n" + printed);
    }

    std::fclose (log);
    setenv ("DISPLAY", (":" + number).c_str(), 1);

    atomHolder = XOpenDisplay (nullptr);

    if (atomHolder == nullptr)
    {
        stopServer();
        throw std::runtime_error ("cannot open the display of the own X server :" + number);
    }

    for (const char* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_STATE",
                             "WM_CHANGE_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
        XInternAtom (atomHolder, name, False);

    XSync (atomHolder, False);
}

OwnXDisplay::~OwnXDisplay()
{
    XCloseDisplay (atomHolder);
    stopServer();
}

void OwnXDisplay::stopServer() noexcept
{
    kill (server, SIGTERM);

    while (waitpid (server, nullptr, 0) < 0 && errno == EINTR)
    {
    }
}
