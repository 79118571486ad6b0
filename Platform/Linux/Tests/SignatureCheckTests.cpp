// The RSA signature check: what verifies, and every near miss that must not.
#include <gtest/gtest.h>

#include <cctype>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <string>

#include "Platform/Linux/SignatureCheck.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/HexText.h"

namespace
{
std::string EncodePublicKey(EVP_PKEY* key, const char* structure)
{
    OSSL_ENCODER_CTX* encoder = OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_PUBLIC_KEY, "PEM", structure, nullptr);
    unsigned char* data = nullptr;
    size_t length = 0;
    std::string pem;
    if (encoder != nullptr && OSSL_ENCODER_to_data(encoder, &data, &length) == 1)
        pem.assign(reinterpret_cast<const char*>(data), length);
    OPENSSL_free(data);
    OSSL_ENCODER_CTX_free(encoder);
    return pem;
}

std::string Sign(EVP_PKEY* key, const EVP_MD* digest, const std::string& message)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::string signature;
    size_t length = 0;
    if (EVP_DigestSignInit(context, nullptr, digest, nullptr, key) == 1 &&
        EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1)
    {
        std::string bytes(length, '\0');
        if (EVP_DigestSign(context, reinterpret_cast<unsigned char*>(bytes.data()), &length,
                reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1)
        {
            const core::string hex = HexStringFromBytes(bytes.data(), length);
            signature.assign(hex.c_str(), hex.size());
        }
    }
    EVP_MD_CTX_free(context);
    return signature;
}

// Key pairs are slow to make: one set for the whole suite.
class SignatureCheckTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Key0 = EVP_RSA_gen(2048);
        s_Key1 = EVP_RSA_gen(2048);
        s_SmallKey = EVP_RSA_gen(1024);
        ASSERT_NE(s_Key0, nullptr);
        ASSERT_NE(s_Key1, nullptr);
        ASSERT_NE(s_SmallKey, nullptr);
        s_Pem0 = EncodePublicKey(s_Key0, "type-specific");
        s_Pem1 = EncodePublicKey(s_Key1, "type-specific");
    }
    static void TearDownTestSuite()
    {
        EVP_PKEY_free(s_Key0);
        EVP_PKEY_free(s_Key1);
        EVP_PKEY_free(s_SmallKey);
    }

    static SignatureKeyPair Keys() { return {s_Pem0.c_str(), s_Pem1.c_str()}; }

    static bool Verify(const std::string& message, const std::string& signature, int choice)
    {
        return VerifySignatureWithKeys(message.data(), message.size(), core::string(signature.c_str(), signature.size()),
            choice, Keys());
    }

    static EVP_PKEY* s_Key0;
    static EVP_PKEY* s_Key1;
    static EVP_PKEY* s_SmallKey;
    static std::string s_Pem0;
    static std::string s_Pem1;
};
EVP_PKEY* SignatureCheckTest::s_Key0 = nullptr;
EVP_PKEY* SignatureCheckTest::s_Key1 = nullptr;
EVP_PKEY* SignatureCheckTest::s_SmallKey = nullptr;
std::string SignatureCheckTest::s_Pem0;
std::string SignatureCheckTest::s_Pem1;
} // namespace

TEST_F(SignatureCheckTest, AKeyChoiceAcceptsOnlySignaturesOfTheKeysItNames)
{
    const std::string message = "level=3;coins=120";
    const std::string by0 = Sign(s_Key0, EVP_sha256(), message);
    const std::string by1 = Sign(s_Key1, EVP_sha256(), message);
    ASSERT_FALSE(by0.empty());
    ASSERT_FALSE(by1.empty());
    struct Row
    {
        const std::string& signature;
        int choice;
        bool expected;
    };
    const Row rows[] = {
        {by0, kSignatureKey0, true},
        {by0, kSignatureKey1, false},
        {by0, kSignatureKeyEither, true},  // key 1 fails first, key 0 then accepts
        {by1, kSignatureKey0, false},
        {by1, kSignatureKey1, true},
        {by1, kSignatureKeyEither, true},
        {by0, 3, false},
        {by0, -1, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "choice " << row.choice << (&row.signature == &by0 ? " signed by 0" : " signed by 1"));
        EXPECT_EQ(Verify(message, row.signature, row.choice), row.expected);
    }
}

TEST_F(SignatureCheckTest, OnlyTheExactSignatureOfTheExactMessageVerifies)
{
    const std::string message = "level=3;coins=120";
    const std::string signature = Sign(s_Key0, EVP_sha256(), message);
    ASSERT_EQ(signature.size(), 512u);
    std::string upper = signature;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string flipped = signature;
    flipped[100] = flipped[100] == '0' ? '1' : '0';
    std::string stray = signature;
    stray[10] = 'g';

    struct Row
    {
        const char* what;
        std::string message;
        std::string signature;
        bool expected;
    };
    const Row rows[] = {
        {"as signed", message, signature, true},
        {"upper-case digits", message, upper, true},
        {"another message", "level=3;coins=999", signature, false},
        {"the message with its terminator", std::string(message.c_str(), message.size() + 1), signature, false},
        {"one bit changed", message, flipped, false},
        {"a trailing odd digit", message, signature + "0", false},
        {"a trailing byte", message, signature + "00", false},
        {"a leading zero byte", message, "00" + signature, false},
        {"one byte short", message, signature.substr(0, signature.size() - 2), false},
        {"a non-hex character", message, stray, false},
        {"empty", message, "", false},
        {"signed over SHA-1", message, Sign(s_Key0, EVP_sha1(), message), false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Verify(row.message, row.signature, kSignatureKey0), row.expected);
    }
}

TEST_F(SignatureCheckTest, KeysThatAreTooSmallOrInAnotherFormAreRefused)
{
    const std::string message = "payload";
    const std::string smallPem = EncodePublicKey(s_SmallKey, "type-specific");
    const std::string smallSignature = Sign(s_SmallKey, EVP_sha256(), message);
    ASSERT_FALSE(smallPem.empty());
    EXPECT_FALSE(VerifySignatureWithKey(message.data(), message.size(), core::string(smallSignature.c_str()), smallPem.c_str()));

    const std::string signature = Sign(s_Key0, EVP_sha256(), message);
    const core::string hex(signature.c_str());
    EXPECT_TRUE(VerifySignatureWithKey(message.data(), message.size(), hex, s_Pem0.c_str()));
    // The same key as a subject public key info, or cut short, is not a PKCS#1 key.
    EXPECT_FALSE(VerifySignatureWithKey(message.data(), message.size(), hex, EncodePublicKey(s_Key0, "SubjectPublicKeyInfo").c_str()));
    EXPECT_FALSE(VerifySignatureWithKey(message.data(), message.size(), hex, s_Pem0.substr(0, s_Pem0.size() / 2).c_str()));
    EXPECT_FALSE(VerifySignatureWithKey(message.data(), message.size(), hex, ""));
    EXPECT_FALSE(VerifySignatureWithKey(message.data(), message.size(), hex, nullptr));
}

TEST_F(SignatureCheckTest, TheBuiltInKeysAreTwoDistinctLargeKeysThatRejectOtherSigners)
{
    const SignatureKeyPair& keys = GetBuiltInSignatureKeys();
    ASSERT_STRNE(keys.key0, keys.key1);
    for (const char* pem : {keys.key0, keys.key1})
    {
        EVP_PKEY* key = nullptr;
        OSSL_DECODER_CTX* decoder = OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", "type-specific", "RSA", EVP_PKEY_PUBLIC_KEY, nullptr, nullptr);
        const unsigned char* data = reinterpret_cast<const unsigned char*>(pem);
        size_t length = std::strlen(pem);
        EXPECT_EQ(OSSL_DECODER_from_data(decoder, &data, &length), 1);
        OSSL_DECODER_CTX_free(decoder);
        ASSERT_NE(key, nullptr);
        EXPECT_GE(EVP_PKEY_get_bits(key), kMinimumSignatureKeyBits);
        EVP_PKEY_free(key);
    }
    const core::string message("payload");
    const std::string foreign = Sign(s_Key0, EVP_sha256(), "payload");
    for (const int choice : {kSignatureKey0, kSignatureKey1, kSignatureKeyEither})
        EXPECT_FALSE(VerifySignature(message, core::string(foreign.c_str()), choice));
}
