// The few POSIX calls the tests use, for the Windows build (run under Wine):
// environment variables and temporary folders; and running a command line
// through the system's command interpreter. Elsewhere the system's own.
#pragma once
#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>

// One argument for sh.
inline std::string ShellQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the command line; its exit status, or -1 when it did not exit.
inline int RunShellCommand(const std::string& cmd)
{
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}
#endif

#ifdef _WIN32
#include <direct.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <random>

inline int setenv(const char* name, const char* value, int overwrite)
{
    if (!overwrite && std::getenv(name)) return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

// Replaces the trailing XXXXXX and creates the folder (mode 0700 has no
// meaning there). A template under /tmp lands in \tmp of the current drive,
// which Wine maps to the Unix /tmp.
inline char* mkdtemp(char* tmpl)
{
    const size_t n = std::strlen(tmpl);
    if (n < 6 || std::strcmp(tmpl + n - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    if (std::strncmp(tmpl, "/tmp/", 5) == 0) _mkdir("/tmp");
    static std::mt19937 rng{std::random_device{}()};
    static const char chars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (size_t i = n - 6; i < n; ++i) tmpl[i] = chars[rng() % (sizeof chars - 1)];
        if (_mkdir(tmpl) == 0) return tmpl;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

// One argument for cmd.exe (the tests' paths hold no quotes).
inline std::string ShellQuote(const std::string& s) { return "\"" + s + "\""; }

// cmd.exe /c drops the first and the last quote of a line that starts with
// one: a pair around the whole line keeps the rest as written.
inline int RunShellCommand(const std::string& cmd) { return std::system(("\"" + cmd + "\"").c_str()); }
#endif
