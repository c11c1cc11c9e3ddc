// The append path of an open survey log, with its repair of a torn tail, on whatever the
// file has become underneath it: the log loads a survey of two scans, the file is then
// cut at a point the input chooses and the rest of the input written after it, and the
// next scan is appended, a point deleted and the file loaded again.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "board/board.h"
#include "fuzz/fuzz_temp.h"
#include "platform/platform.h"
#include "survey/site_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vc::fuzz::InstallQuietMessages(vc::kIdYes);
    static const vc::fuzz::WorkDir dir("vc-fuzz-append");
    static vc::CBoard board;
    board.scanChannelCount.store(2);
    board.reportsPerChannel.store(3);
    const std::string path = dir.File("walk.rsv");
    std::remove(path.c_str());

    {
        vc::CSiteData log(path, vc::CSiteData::kCreate);
        if (log.IsFailed())
            return 0;
        log.SetPosition(10, 20);
        log.LogScan(board);
        log.SetPosition(30, 40);
        log.LogScan(board);

        const uint64_t whole = log.GetFileLength();
        const uint64_t keep = size >= 2 ? (data[0] | uint64_t(data[1]) << 8) % (whole + 1) : whole;
        if (::truncate(path.c_str(), off_t(keep)) != 0)
            return 0;
        if (FILE* f = std::fopen(path.c_str(), "ab")) {
            if (size > 2)
                std::fwrite(data + 2, 1, size - 2, f);
            std::fclose(f);
        }
        // A repair that would pad far beyond the input is refused by the size check.
        log.SetSizeLimit(whole + size + (uint64_t(1) << 16));
        log.SetPosition(50, 60);
        log.LogScan(board);
        vc::_scandata found;
        if (log.FindNearest(30, 40, found) == 0)
            log.DeleteCurrent();
    }

    vc::CSiteData again(path, vc::CSiteData::kOpenExisting);
    vc::_scandata scan;
    for (int32_t i = 0; i < again.GetCount(); ++i)
        again.GetScan(i, scan);
    return 0;
}
