// Any bytes as a plan stream (both expanders must agree on them) and as a projection
// file loaded from disk, side files and all.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"
#include "site/compression.h"
#include "site/projection.h"

namespace {

class QuietMessages final : public vc::IMessageBox {
public:
    int Show(std::string_view, vc::MsgButtons) override { return vc::kIdOk; }
};

// A private folder for the projection and its side files, removed at exit.
struct WorkDir {
    WorkDir() {
        path = (std::filesystem::temp_directory_path() / "vc-fuzz-site-XXXXXX").string();
        if (!mkdtemp(path.data()))
            std::abort();
    }
    ~WorkDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QuietMessages quiet;
    vc::InstallPlatform({&quiet, nullptr, nullptr, nullptr, nullptr});
    const std::span<const uint8_t> bytes(data, size);

    vc::CCompression expander("", "");
    const std::vector<uint8_t> fast = expander.ExpandToVector(bytes, false);
    if (fast != expander.ExpandToVector(bytes, true))
        std::abort();

    static const WorkDir dir;
    const std::string path = dir.path + "/plan.mpj";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
        vc::projection.Open(path);
    }
    return 0;
}
