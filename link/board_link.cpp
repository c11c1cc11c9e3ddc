#include "link/board_link.h"

namespace vc {

CBoardLink::CBoardLink(CCom& com, Ends ends) : com_(com), ends_(std::move(ends)) {
    com_.SetPacketHandler(ends_.dispatch);
    // After a lost board comes back, the start-up exchange runs again by itself.
    com_.SetReconnectHandler(ends_.greet);
    com_.SetTickHandler(ends_.tick);
    if (ends_.commandsTo)
        ends_.commandsTo(&com_);
}

CBoardLink::~CBoardLink() {
    Stop();
}

int CBoardLink::Open(std::optional<std::string> port) {
    com_.SetPortOverride(std::move(port));
    return com_.OpenPort();
}

void CBoardLink::Start(bool greet) {
    // The first command only once the thread runs, so that it is written straight away.
    com_.StartIoThread();
    if (greet)
        Greet();
}

void CBoardLink::Greet() {
    if (ends_.greet)
        ends_.greet();
}

void CBoardLink::SetViewWindow(INotifyTarget* target) {
    if (ends_.notifyTo)
        ends_.notifyTo(target);
}

void CBoardLink::AtStop(std::function<void()> last) {
    if (last)
        atStop_.push_back(std::move(last));
}

void CBoardLink::Stop() {
    if (stopped_)
        return;
    stopped_ = true;
    SetViewWindow(nullptr);
    // Joins the I/O thread before the port closes; no fixed wait is needed.
    com_.Stop();
    if (ends_.commandsTo)
        ends_.commandsTo(nullptr);
    com_.SetPacketHandler(nullptr);
    com_.SetReconnectHandler(nullptr);
    com_.SetTickHandler(nullptr);
    for (auto& last : atStop_)
        last();
    atStop_.clear();
}

} // namespace vc
