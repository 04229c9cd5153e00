// The program as the user starts it: `trovella find` and `trovella show` are answered here, by a
// program that loads Qt Core and SQLite alone, so that a shell or an editor gets its answer in about
// the time the sqlite3 shell takes. Everything else (the window, the second start's hand-over,
// --quick, --help, the writing commands) is the window program's, started in this process's place
// with the arguments unchanged: beside this program in a build, in ../libexec once installed.

#include "Cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* WindowProgram = "trovella-window";

// This program's folder, from the kernel's link (argv[0] may be a bare name found on PATH).
std::string ownFolder()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string path(buffer, size_t(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

int startWindowProgram(char** argv)
{
    const std::string folder = ownFolder();
    for (const char* relative : {"/", "/../libexec/"}) {
        const std::string path = folder + relative + WindowProgram;
        if (::access(path.c_str(), X_OK) != 0)
            continue;
        ::execv(path.c_str(), argv);
        std::fprintf(stderr, "trovella: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
        return Cli::ExitError;
    }
    std::fprintf(stderr, "trovella: cannot find %s in %s or %s/../libexec\n", WindowProgram, folder.c_str(),
                 folder.c_str());
    return Cli::ExitError;
}

bool isReadingCommand(int argc, char** argv)
{
    return argc >= 2 && (std::strcmp(argv[1], "find") == 0 || std::strcmp(argv[1], "show") == 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (isReadingCommand(argc, argv))
        return Cli::runReading(argc, argv);
    return startWindowProgram(argv);
}
