// vellacorn-board's record and replay subcommands. Each takes the program's arguments
// from `first` on (the words after the subcommand) and returns the exit status.
#pragma once

#include <optional>
#include <string>

namespace vc::rec {

// record --port PATH FILE; `port` is a --port given before the subcommand.
int RunRecordCommand(int argc, char** argv, int first, std::optional<std::string> port);
// replay [--fast] FILE
int RunReplayCommand(int argc, char** argv, int first);

} // namespace vc::rec
