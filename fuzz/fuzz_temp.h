// A private folder for the files a fuzz target writes, removed with everything in it
// when the run ends (libFuzzer leaves through exit(), which runs static destructors).
#pragma once

#include <cstdlib>

#include "platform/temp_folder.h"

namespace vc::fuzz {

class WorkDir : public TempFolder {
public:
    explicit WorkDir(const char* prefix) : TempFolder(prefix) {
        if (!Ok())
            std::abort();
    }
};

} // namespace vc::fuzz
