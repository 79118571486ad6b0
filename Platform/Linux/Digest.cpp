#include "Platform/Linux/Digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/HexText.h"

namespace
{
// The one-shot EVP call fails when the library cannot allocate its context or refuses the kind
// (a policy that disables MD5): the digest is then zeroed, never left as whatever the stack held.
bool ComputeDigestOfKind(const EVP_MD* kind, const void* data, size_t length, uint8_t* digest,
    size_t digestSize)
{
    unsigned int size = 0;
    if (kind != nullptr && EVP_Digest(data, length, digest, &size, kind, nullptr) == 1 && size == digestSize)
        return true;
    for (size_t i = 0; i < digestSize; ++i)
        digest[i] = 0;
    return false;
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
    return ComputeDigestOfKind(EVP_md5(), data, length, digest, kMD5DigestSize);
}

bool ComputeSHA1(const void* data, size_t length, uint8_t (&digest)[kSHA1DigestSize])
{
    return ComputeDigestOfKind(EVP_sha1(), data, length, digest, kSHA1DigestSize);
}

bool ComputeHMACSHA256(const void* key, size_t keyLength, const void* data, size_t length,
    uint8_t (&digest)[kSHA256DigestSize])
{
    unsigned int size = 0;
    const unsigned char* result = HMAC(EVP_sha256(), key, static_cast<int>(keyLength),
        static_cast<const unsigned char*>(data), length, digest, &size);
    return result != nullptr && size == kSHA256DigestSize;
}
