// Whole-file reads and writes for plans and the small files kept beside them, and the
// plan of a projection file expanded in memory: the tools read a plan without writing
// the side files the collector leaves beside it. Each function returns an empty string
// on success or a sentence for the user naming the file and the problem.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vc {

// Reads a regular file whole; refuses folders, devices and pipes.
std::string ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);

// Writes a and then b beside path and renames the result into place only when every
// byte is on disk, so a failure never leaves a truncated file under that name.
std::string WriteFileAtomically(const std::string& path, std::span<const uint8_t> a,
                                std::span<const uint8_t> b = {});

// Reads a projection file and finds its compressed plan stream inside file.
std::string ReadProjectionStream(const std::string& path, std::vector<uint8_t>& file,
                                 std::span<const uint8_t>& stream);

// The expanded plan of a projection file (a bitmap file's bytes), without side files.
std::string ExpandProjectionInMemory(const std::string& path, std::vector<uint8_t>& bitmap);

} // namespace vc
