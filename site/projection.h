// CSiteProjection loads a projection file (*.mpj): a 146-byte header that nothing here
// interprets, then the compressed plan stream, whose first word is its own length L.
// Loading P writes two side files beside it, both replaced on every load and left in
// place: P + "c", an exact copy of the L stream bytes, and P + "b", the expanded plan
// bitmap that the site view then loads from BitmapPath().
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vc {

class CSiteProjection {
public:
    static constexpr uint64_t kHeaderSize = 146;

    CSiteProjection() = default;
    virtual ~CSiteProjection() = default;

    // Returns 0 when the plan bitmap was written, -1 after telling the user what went
    // wrong. A failed load changes nothing the previous load set, so the view keeps
    // showing the plan it had.
    int Open(const std::string& path);

    std::string FileName() const { return fileName_; }
    uint64_t FileLength() const { return length_; }
    std::string BitmapPath() const { return bitmapPath_; }
    std::string Path() const { return path_; }
    // The SHA-256 of the projection file's bytes as the last load read them (64
    // lower-case hex digits), for binding surveys to their plan without reading the file
    // again; empty when the bytes after the plan stream could not be read.
    std::string FileSha256() const { return sha256_; }

    // Called now and then while a plan expands with the stream bytes done and their
    // total, so that the caller can show progress on a large plan.
    void SetProgress(std::function<void(uint64_t done, uint64_t total)> progress) {
        progress_ = std::move(progress);
    }

    static std::string StreamPathFor(const std::string& path) { return path + "c"; }
    static std::string BitmapPathFor(const std::string& path) { return path + "b"; }

private:
    std::string fileName_;
    std::string path_;
    uint64_t length_ = 0;
    std::string bitmapPath_;
    std::string sha256_;
    std::function<void(uint64_t done, uint64_t total)> progress_;
};

// The projection of the running program.
extern CSiteProjection projection;

} // namespace vc
