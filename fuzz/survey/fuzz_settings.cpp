// Arbitrary bytes as the settings file: every scan-list entry is read, then one written,
// which must then read back as written whatever else the file holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz/fuzz_temp.h"
#include "platform/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One settings file for the whole run, in a folder removed at exit.
    static const vc::fuzz::WorkDir dir("vc-fuzz-settings");
    static const std::string file = dir.File("settings.ini");
    const char* path = file.c_str();
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return 0;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    vc::IniSettings store(path);
    int sum = 0;
    for (int i = 0; i < 26; ++i)
        sum += store.GetInt("ZelVellacornCollector", "ScanList" + std::to_string(i), 0) != 0;
    const std::string entry = "ScanList" + std::to_string(sum % 26);
    if (store.WriteInt("ZelVellacornCollector", entry, 1) &&
        vc::IniSettings(path).GetInt("ZelVellacornCollector", entry, 0) != 1)
        std::abort();
    return 0;
}
