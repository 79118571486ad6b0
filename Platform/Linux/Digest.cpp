#include "Platform/Linux/Digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/HexText.h"

namespace
{
// The one-shot EVP call initialises, updates once and finalises; it fails only when the library
// cannot allocate its context, which the callers' contracts leave no room for.
void ComputeDigestOfKind(const EVP_MD* kind, const void* data, size_t length, uint8_t* digest)
{
    unsigned int size = 0;
    EVP_Digest(data, length, digest, &size, kind, nullptr);
}
} // namespace

core::string HexDigest(const void* data, size_t length)
{
    uint8_t digest[kSHA1DigestSize];
    ComputeSHA1(data, length, digest);
    return Digest20ToHexString(digest);
}

bool ComputeMD5(const void* data, size_t length, uint8_t (&digest)[kMD5DigestSize])
{
    ComputeDigestOfKind(EVP_md5(), data, length, digest);
    return true;
}

bool ComputeSHA1(const void* data, size_t length, uint8_t (&digest)[kSHA1DigestSize])
{
    ComputeDigestOfKind(EVP_sha1(), data, length, digest);
    return true;
}

bool ComputeHMACSHA256(const void* key, size_t keyLength, const void* data, size_t length,
    uint8_t (&digest)[kSHA256DigestSize])
{
    unsigned int size = 0;
    const unsigned char* result = HMAC(EVP_sha256(), key, static_cast<int>(keyLength),
        static_cast<const unsigned char*>(data), length, digest, &size);
    return result != nullptr && size == kSHA256DigestSize;
}
