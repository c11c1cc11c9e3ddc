// The plan of a projection file read and expanded in memory: the tools read a plan
// without writing the side files the collector leaves beside it. Each function returns
// an empty string on success or a sentence for the user naming the file and the
// problem. Whole-file reads and writes are platform/file_io.h's.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vc {

// Reads a projection file and finds its compressed plan stream inside file.
std::string ReadProjectionStream(const std::string& path, std::vector<uint8_t>& file,
                                 std::span<const uint8_t>& stream);

// The expanded plan of a projection file (a bitmap file's bytes), without side files.
std::string ExpandProjectionInMemory(const std::string& path, std::vector<uint8_t>& bitmap);

} // namespace vc
