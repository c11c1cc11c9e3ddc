// Arbitrary bytes as a survey data file: through the reader at every level of detail,
// then through the survey log's load, append (with its tail repair) and delete.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "board/board.h"
#include "fuzz/fuzz_temp.h"
#include "platform/platform.h"
#include "survey/rsv_format.h"
#include "survey/site_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vc::fuzz::InstallQuietMessages(vc::kIdYes);

    vc::RsvMemorySource source({data, size});
    for (auto detail : {vc::RsvReader::Detail::HeadersOnly, vc::RsvReader::Detail::MaxPower,
                        vc::RsvReader::Detail::Channels}) {
        vc::RsvReader reader(source, 4096);
        if (reader.Open() != vc::RsvProblem::None)
            break;
        vc::RsvScan scan;
        for (int n = 0; n < 10000 && reader.Next(scan, detail); ++n) {
        }
    }

    static const vc::fuzz::WorkDir dir("vc-fuzz-survey");
    const std::string path = dir.File("survey.rsv");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    static vc::CBoard board;
    board.scanChannelCount.store(2);
    board.reportsPerChannel.store(3);
    vc::CSiteData log(path, vc::CSiteData::kOpenExisting);
    if (!log.IsFailed()) {
        // Repairs that would pad far beyond a fuzz input are refused by the size check.
        log.SetSizeLimit(size + (uint64_t(1) << 20));
        log.SetPosition(1, 2);
        log.LogScan(board);
        vc::_scandata found;
        if (log.FindNearest(1, 2, found) == 0)
            log.DeleteCurrent();
        for (int32_t i = 0; i < log.GetCount(); ++i)
            log.GetScan(i, found);
    }
    return 0;
}
