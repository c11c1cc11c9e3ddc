// Any bytes as a plan stream (both expanders must agree on them) and as a projection
// file loaded from disk, side files and all.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz/fuzz_temp.h"
#include "platform/platform.h"
#include "site/compression.h"
#include "site/projection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vc::fuzz::InstallQuietMessages(vc::kIdOk);
    const std::span<const uint8_t> bytes(data, size);

    vc::CCompression expander("", "");
    const std::vector<uint8_t> fast = expander.ExpandToVector(bytes, false);
    if (fast != expander.ExpandToVector(bytes, true))
        std::abort();

    static const vc::fuzz::WorkDir dir("vc-fuzz-site");
    const std::string path = dir.File("plan.mpj");
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
        vc::projection.Open(path);
    }
    return 0;
}
