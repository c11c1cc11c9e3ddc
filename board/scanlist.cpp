// The user's channel selection, kept only in the settings store, and command 13.
#include <cstdio>

#include "board/board.h"
#include "platform/bytes.h"

namespace vc {

namespace {
constexpr const char* kSection = "ZelVellacornCollector";

std::string EntryName(int position) {
    char name[32];
    std::snprintf(name, sizeof name, "ScanList%d", position);
    return name;
}
} // namespace

bool IsChannelSelected(int position) {
    // Any stored value other than 0 counts as selected; an unreadable one as not.
    return Settings().GetInt(kSection, EntryName(position), 0) != 0;
}

void SetChannelSelected(int position, bool selected) {
    Settings().WriteInt(kSection, EntryName(position), selected ? 1 : 0);
}

uint16_t ReportsPerChannelFor(int selectedCount) {
    switch (selectedCount) {
    case 1:
        return 1000;
    case 2:
        return 750;
    case 3:
        return 500;
    case 4:
        return 400;
    case 5:
        return 300;
    case 6:
        return 250;
    case 7:
    case 8:
    case 9:
    case 10:
        return 200;
    case 11:
    case 12:
        return 150;
    default:
        break;
    }
    if (selectedCount >= 13 && selectedCount <= kPlanChannels)
        return 100;
    return 200;
}

int CBoard::SendScanList() {
    reportsPerChannel.store(200);
    // Channels go out in channel-plan order, whatever order they were ticked in.
    // Positions past the new count keep their old codes (SlotOf still finds them).
    uint8_t count = 0;
    for (int i = 0; i < kPlanChannels; ++i) {
        if (IsChannelSelected(i))
            scanChannels[count++].store(kChannelPlanCodes[size_t(i)]);
    }
    scanChannelCount.store(count);
    if (count == 0) {
        Messages().Show("No Channels Selected. Go to Scan List Dialog.", MsgButtons::Ok);
        return -1;
    }
    uint16_t perChannel = ReportsPerChannelFor(count);
    reportsPerChannel.store(perChannel);

    uint8_t payload[3 + 4 * kSlotCount];
    PutLe16(payload, perChannel);
    payload[2] = count;
    for (uint8_t i = 0; i < count; ++i)
        PutLe32(payload + 3 + 4 * i, scanChannels[i].load());
    return Command(CMD_SCAN_LIST, payload, 3 + 4 * size_t(count));
}

} // namespace vc
