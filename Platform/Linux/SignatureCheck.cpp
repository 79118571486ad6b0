/*
 * Decides whether a hexadecimal signature fits a byte range under one or both of two RSA public
 * keys, using OpenSSL's EVP functions. VerifySignature supplies the built-in pair,
 * VerifySignatureWithKeys picks from a pair by number, and VerifySignatureWithKey does the work:
 * it parses the PEM text, decodes the digits to the key's length and then verifies the digest. A
 * step runs only if the one before it succeeded, and a failure comes back as plain false without a
 * reason. No parsed key is kept, so each check parses its key again.
 */
#include "Platform/Linux/SignatureCheck.h"

#include <cstring>
#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/HexText.h"

namespace
{
// The player's own key pairs; their private halves are kept outside the source tree.
constexpr char kBuiltInSignatureKey0[] =
    "-----BEGIN RSA PUBLIC KEY-----\n"
    "MIIBCgKCAQEAr7Qo3mqw7D9g0maszXnattnspWDGZaFR6DhGXaSkKvlkR03ll2uo\n"
    "kziVSFz+xSG2wiqz5nJKvcnhj++9Un4Y1LUptjzfe7y6ZlJDr+ebhnmLlSlxWHd/\n"
    "Zemp6Dmqv3OZsKvbRP41CTOD3LgNsvesg3EyJXjlsS1duswK/k+7/y3QuCrCH7Dw\n"
    "G3tSmbQIwYfKIXH+0AQhKqppxTJ4b/0F/zv6yC7z09Ng6kOIicxxmFZx20xVtnA8\n"
    "UWB+LHTjVMFd4Cal50pu0N9+ch8rOkJ4GTuD2PBquCnm03oWCkXBzSbhOisnctGS\n"
    "jmN7BaTS04tP7qY5RFl8EtDMsbw0pzL39QIDAQAB\n"
    "-----END RSA PUBLIC KEY-----\n";
constexpr char kBuiltInSignatureKey1[] =
    "-----BEGIN RSA PUBLIC KEY-----\n"
    "MIIBCgKCAQEAn6a1Sm67wT+xRdXs48J4DalOYnxZ4w/g6DSc6xIHFqGL9X2s4Kjf\n"
    "YYSzDd6XyudnV5RkZJeUyR59gc3DYIPjhGvbNK2g5qappjzWhmTXOnbGRSkrp/ol\n"
    "CCNoWmjGqQSdzR/VbVKwZBaAv4VuQqdI7c21nB1BgULjJpi6PHwQ8pZ5dTFcEOJG\n"
    "bM0x2oT5IyUR27OGb9EKbAl85XtVSdZyZN6zqb2S+WDXLxllbE9jXGFrpxYkDt48\n"
    "DuUr6Y5eS/IWFSeO071vtY2Zpsf2vTKC1k+E/4op9/9VTlV1s/s5rqnA8xDRaKxP\n"
    "cxftID3FnYktj7LnVlHdmKp6cYm0MMV64wIDAQAB\n"
    "-----END RSA PUBLIC KEY-----\n";
constexpr SignatureKeyPair kBuiltInSignatureKeys = {kBuiltInSignatureKey0, kBuiltInSignatureKey1};

constexpr char kRSAPublicKeyBegin[] = "-----BEGIN RSA PUBLIC KEY-----\n";

// A PKCS#1 RSA public key and nothing else: the decoder would also take a subject public key info
// for the structure, so the PEM label is checked first; a small modulus is refused after parsing.
EVP_PKEY* ReadSignaturePublicKey(const char* pem)
{
    // The array's terminating null is left out of the compared length, which makes this a prefix
    // test. The label must stand at the very first character, so leading white space is refused
    // too.
    if (pem == nullptr || std::strncmp(pem, kRSAPublicKeyBegin, sizeof(kRSAPublicKeyBegin) - 1) != 0)
        return nullptr;
    EVP_PKEY* key = nullptr;
    OSSL_DECODER_CTX* decoder =
        OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", "type-specific", "RSA", EVP_PKEY_PUBLIC_KEY, nullptr, nullptr);
    if (decoder == nullptr)
        return nullptr;
    // The decoder moves this pointer forward and lowers the length as it reads, so both are
    // locals.
    const unsigned char* data = reinterpret_cast<const unsigned char*>(pem);
    size_t length = std::strlen(pem);
    const bool decoded = OSSL_DECODER_from_data(decoder, &data, &length) == 1;
    OSSL_DECODER_CTX_free(decoder);
    if (!decoded || key == nullptr)
    {
        // The key may still be null here, which EVP_PKEY_free accepts.
        EVP_PKEY_free(key);
        return nullptr;
    }
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA || EVP_PKEY_get_bits(key) < kMinimumSignatureKeyBits)
    {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return key;
}

// Exactly two hexadecimal digits per byte and exactly as many bytes as the modulus: a signature
// is never padded, shortened or read past a stray character.
bool DecodeSignatureHex(const core::string& hex, size_t expectedBytes, dynamic_array<uint8_t>& bytes)
{
    // A 2048-bit key has a modulus of 256 bytes, so exactly 512 digits pass; 510 or 514 are
    // refused before a digit is looked at.
    if (hex.size() != expectedBytes * 2)
        return false;
    for (const char c : hex)
    {
        if (!IsHexDigit(c))
            return false;
    }
    if (!bytes.resize_uninitialized(expectedBytes))
        return false;
    HexStringToBytes(hex.c_str(), expectedBytes, bytes.data());
    return true;
}

bool VerifyRSASHA256Signature(EVP_PKEY* key, const char* message, size_t length, const dynamic_array<uint8_t>& signature)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr)
        return false;
    // Belongs to the digest context and goes with it in EVP_MD_CTX_free, so it must not be freed
    // on its own.
    EVP_PKEY_CTX* keyContext = nullptr;
    bool verified = false;
    // The init call creates keyContext, so the padding can be set only after it.
    if (EVP_DigestVerifyInit(context, &keyContext, EVP_sha256(), nullptr, key) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) == 1)
    {
        // A mismatch gives 0 and other errors may give a negative number, so the result is
        // compared with 1; a plain truth test would take a negative result for a match.
        verified = EVP_DigestVerify(context, signature.data(), signature.size(),
                       reinterpret_cast<const unsigned char*>(message), length) == 1;
    }
    EVP_MD_CTX_free(context);
    return verified;
}
} // namespace

const SignatureKeyPair& GetBuiltInSignatureKeys()
{
    return kBuiltInSignatureKeys;
}

bool VerifySignatureWithKey(const char* message, size_t length, const core::string& signatureHex, const char* publicKeyPem)
{
    // A null message is accepted as the empty message, with length 0 only; below it is replaced by
    // "" so that OpenSSL gets a real pointer.
    if (message == nullptr && length != 0)
        return false;
    EVP_PKEY* key = ReadSignaturePublicKey(publicKeyPem);
    if (key == nullptr)
        return false;
    dynamic_array<uint8_t> signature(kMemTempAlloc);
    const int keyBytes = EVP_PKEY_get_size(key);
    // The size is tested before the cast, which would turn a negative number into a huge one, and
    // verification runs only on a completely decoded signature.
    const bool verified = keyBytes > 0 && DecodeSignatureHex(signatureHex, static_cast<size_t>(keyBytes), signature) &&
        VerifyRSASHA256Signature(key, message != nullptr ? message : "", length, signature);
    EVP_PKEY_free(key);
    return verified;
}

bool VerifySignatureWithKeys(const char* message, size_t length, const core::string& signatureHex, int keyChoice,
    const SignatureKeyPair& keys)
{
    switch (keyChoice)
    {
        case kSignatureKey0:
            return VerifySignatureWithKey(message, length, signatureHex, keys.key0);
        case kSignatureKey1:
            return VerifySignatureWithKey(message, length, signatureHex, keys.key1);
        case kSignatureKeyEither:
            // Key 0 is tried whenever key 1 gives false, also when key 1 does not parse.
            return VerifySignatureWithKey(message, length, signatureHex, keys.key1) ||
                VerifySignatureWithKey(message, length, signatureHex, keys.key0);
        default:
            return false;
    }
}

bool VerifySignature(const char* message, size_t length, const core::string& signatureHex, int keyChoice)
{
    return VerifySignatureWithKeys(message, length, signatureHex, keyChoice, kBuiltInSignatureKeys);
}

bool VerifySignature(const core::string& message, const core::string& signatureHex, int keyChoice)
{
    // The length comes from size(), so null bytes inside the message are part of what is verified.
    return VerifySignature(message.c_str(), message.size(), signatureHex, keyChoice);
}
