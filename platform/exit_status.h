// Exit statuses shared by every command-line program of the project, so that a script
// can tell a typing mistake from a damaged file or a missing board whichever program
// it runs. Each program's --help and the README list them.
#pragma once

namespace vc {

enum ExitStatus : int {
    kExitOk = 0,
    // The work failed on the way: a file could not be read or written, memory ran out.
    kExitFailure = 1,
    // The command line was wrong: unknown option, missing or extra argument, a value
    // that is no number or out of its range.
    kExitUsage = 2,
    // An input was refused: damaged, of another format, not a regular file, or the
    // same file as the output.
    kExitBadInput = 3,
    // The board: its port could not be opened, or no board answered on it.
    kExitNoBoard = 4,
};

// The lines each program's --help ends with. The README's table of exit statuses begins
// each row with the same words (a test holds the two together).
inline constexpr const char* kExitStatusHelp =
    "Exit status:\n"
    "  0  success\n"
    "  1  the work failed: a file could not be read or written\n"
    "  2  usage error: unknown option or command, missing or extra argument, bad value\n"
    "  3  an input was refused: damaged, another format, not a regular file\n"
    "  4  the board: its port could not be opened, or no board answered on it\n";

} // namespace vc
