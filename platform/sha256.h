// SHA-256 of a stream of bytes given in pieces, through OpenSSL's libcrypto: it uses
// the processor's SHA instructions, about seven times the speed of Qt's own hash on our
// test machine, which matters for the plan file of a large scanned sheet (over 100 MB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vc {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Add(const uint8_t* p, size_t n);
    // The digest of everything added, as 64 lower-case hex digits. Ends the hash: add
    // nothing after it.
    std::string Hex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

} // namespace vc
