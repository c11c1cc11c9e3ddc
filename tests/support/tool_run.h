// Runs one of our programs as a user's shell would, and keeps what it printed and its
// exit status, so the tools' tests check the program as installed, not its functions.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace vc::test {

struct ToolRun {
    int status = -1; // the exit status; 128 + the signal when a signal ended it
    std::string out; // standard output, and standard error unless it was sent elsewhere
};

// `program` with `args`, through /bin/sh, which first applies `limits` (for example
// "ulimit -v 40000; "). Standard error goes with the output unless `withStderr` is false.
inline ToolRun RunTool(const std::string& program, const std::string& args,
                       const std::string& limits = "", bool withStderr = true) {
    const std::string cmd = "/bin/sh -c '" + limits + "exec " + program + " " + args + "'" +
                            (withStderr ? " 2>&1" : " 2>/dev/null");
    ToolRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p))
        r.out.append(buf, n);
    const int raw = ::pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    return r;
}

} // namespace vc::test
