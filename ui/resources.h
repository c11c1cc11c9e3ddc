// The program's own resources, packed into the binary as a Qt resource:
//   :/bitmaps/<id>.bmp   display bitmaps by 16-bit id (132, 138, 139, 143)
//   :/icons/<cmd>.png    16 x 16 toolbar icons by command id
//   :/sounds/<NAME>.wav  wave sounds by name ("CAMERA", "REDALERT"), which the
//                        platform's sound player finds (SoundResourcePath)
#pragma once

#include <QString>
#include <cstdint>
#include <string_view>

namespace vc {

// Registers the resources with Qt. Linking vc_res registers them already when the
// program starts; calling this as well is harmless and makes the dependency explicit
// for programs that load resources before anything else references vc_res.
void InitResources();

QString BitmapResourcePath(uint16_t id);
QString IconResourcePath(uint16_t commandId);

} // namespace vc
