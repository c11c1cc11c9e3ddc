/*
 * Computes SHA-256 through OpenSSL's EVP digest interface: the constructor allocates and
 * initialises a digest context, Add feeds bytes into it, and Hex finishes it and spells out the
 * digest.
 */
#include "platform/sha256.h"

#include <cstdlib>
#include <openssl/evp.h>

namespace vc {

struct Sha256::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    // Only running out of memory fails here, which nothing in the program survives.
    if (!context_->md || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1)
        std::abort();
}

Sha256::~Sha256() = default;

void Sha256::Add(const uint8_t* p, size_t n) {
    // Empty pieces are skipped, so a null pointer with zero length is never passed to OpenSSL.
    if (n > 0)
        EVP_DigestUpdate(context_->md, p, n);
}

std::string Sha256::Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(context_->md, digest, &size);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        // High nibble first, so the byte 0xa7 becomes "a7".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

} // namespace vc
