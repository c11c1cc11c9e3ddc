#include "ui/resources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE names a function in the global namespace, so it cannot be used from
// inside namespace vc.
static void InitVcResources() {
    Q_INIT_RESOURCE(vc_res);
}

namespace vc {

void InitResources() {
    InitVcResources();
}

QString BitmapResourcePath(uint16_t id) {
    return QStringLiteral(":/bitmaps/%1.bmp").arg(id);
}

QString IconResourcePath(uint16_t commandId) {
    return QStringLiteral(":/icons/%1.png").arg(commandId);
}

} // namespace vc
