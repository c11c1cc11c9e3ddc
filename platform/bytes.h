// Little-endian reads and writes for wire frames, .rsv, .mpj and bitmap files.
// Values are assembled byte by byte so that nothing depends on host byte order or
// alignment; no struct is ever laid over file or wire bytes. Callers check bounds
// before calling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vc {

inline uint16_t GetLeU16(const uint8_t* p) {
    return uint16_t(p[0] | (uint16_t(p[1]) << 8));
}
inline int16_t GetLeI16(const uint8_t* p) {
    return int16_t(GetLeU16(p));
}
inline uint32_t GetLeU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t GetLeI32(const uint8_t* p) {
    return int32_t(GetLeU32(p));
}
inline uint64_t GetLeU64(const uint8_t* p) {
    return uint64_t(GetLeU32(p)) | (uint64_t(GetLeU32(p + 4)) << 32);
}
inline int64_t GetLeI64(const uint8_t* p) {
    return int64_t(GetLeU64(p));
}

inline void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void PutLe64(uint8_t* p, uint64_t v) {
    PutLe32(p, uint32_t(v));
    PutLe32(p + 4, uint32_t(v >> 32));
}

} // namespace vc
