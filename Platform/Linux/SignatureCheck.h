#pragma once
// Checking that a text was signed by the holder of one of the two RSA keys built into the player.
// Signatures are RSA PKCS#1 v1.5 over the text's SHA-256 digest, given as hexadecimal text; keys
// are PKCS#1 RSA public keys in PEM form of at least 2048 bits. Anything that does not parse
// exactly (a non-hex character, an odd digit count, a length other than the key's) is no
// signature. Any thread.
#include <cstddef>

#include "Runtime/Memory/Containers/StringFwd.h"

/// Which built-in key a signature is checked against.
enum SignatureKeyChoice : int
{
    kSignatureKey0 = 0,
    kSignatureKey1 = 1,
    /// Key 1, then key 0.
    kSignatureKeyEither = 2,
};

/// The smallest modulus accepted.
inline constexpr int kMinimumSignatureKeyBits = 2048;

/// The two keys a choice picks from, as PEM texts.
struct SignatureKeyPair
{
    const char* key0;
    const char* key1;
};

/// The keys built into the player.
const SignatureKeyPair& GetBuiltInSignatureKeys();

/// True when `signatureHex` is a valid signature of the message under the built-in key(s) chosen;
/// false for any other choice.
bool VerifySignature(const core::string& message, const core::string& signatureHex, int keyChoice);
/// VerifySignature with the message as a byte range.
bool VerifySignature(const char* message, size_t length, const core::string& signatureHex, int keyChoice);
/// VerifySignature against the given pair of keys instead of the built-in ones.
bool VerifySignatureWithKeys(const char* message, size_t length, const core::string& signatureHex, int keyChoice,
    const SignatureKeyPair& keys);
/// True when `signatureHex` is a valid signature of the message under the one key `publicKeyPem`;
/// false when the key does not parse or is too small.
bool VerifySignatureWithKey(const char* message, size_t length, const core::string& signatureHex,
    const char* publicKeyPem);
