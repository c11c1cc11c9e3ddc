// Exit statuses shared by every command-line program of the project, so that a script
// can tell a typing mistake from a damaged file or a missing board whichever program
// it runs. Each program's --help and the README list them.
#pragma once

namespace vc {

enum ExitStatus : int {
    kExitOk = 0,
    // The work failed on the way: a file could not be read or written, memory ran out.
    kExitFailure = 1,
    // The command line was wrong: unknown option, missing or extra argument.
    kExitUsage = 2,
    // An input was refused: damaged, of another format, not a regular file, or the
    // same file as the output.
    kExitBadInput = 3,
    // The board: its port could not be opened, or no board answered on it.
    kExitNoBoard = 4,
};

// The lines each program's --help ends with.
inline constexpr const char* kExitStatusHelp =
    "Exit status:\n"
    "  0  success\n"
    "  1  the work failed (a file could not be read or written)\n"
    "  2  usage error\n"
    "  3  an input was refused (damaged, another format, not a regular file)\n"
    "  4  the board's port could not be opened, or no board answered\n";

} // namespace vc
