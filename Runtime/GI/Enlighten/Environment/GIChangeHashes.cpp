/*
 * Turns GI inputs into 128-bit change hashes by chaining every step through HashWithSeed, which
 * starts each hash from the result of the one before. Placements are first reduced to integers, so
 * the vector and matrix hashes compare steps of a thousandth instead of raw float bits. The
 * material hash makes one hash per saved property, sorts those, and only then chains them with the
 * material-wide and scene-wide inputs. Adding, dropping or reordering a chained step changes the
 * resulting hashes, even for unchanged input.
 */
#include "Runtime/GI/Enlighten/Environment/GIChangeHashes.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Hashing/SpookyHash.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/SavedMaterialProperties.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

namespace
{
// 0.0006 gives 1.1 and so 1, while 0.0004 gives 0.9 and so 0. The scaled value has to fit an
// int32, which limits inputs to magnitudes below about 2.1 million.
int32_t QuantiseThousandths(float value)
{
    return int32_t(value * 1000.0f + 0.5f);
}

Hash128 HashWithSeed(const void* data, size_t length, const Hash128& seed)
{
    // SpookyHash128 reads its seeds from the same two words it writes the result to, so it works
    // on a copy and the caller's seed stays as it was.
    Hash128 hash = seed;
    SpookyHash128(data, length, &hash.hashData.u64[0], &hash.hashData.u64[1]);
    return hash;
}

// Hashes the name's text rather than the numeric id, so the result does not depend on which id the
// name was given. The name seeds the value, which keeps two properties with equal values apart.
Hash128 HashProperty(int32_t nameID, const void* value, size_t length)
{
    const char* name = GetPropertyNameString(nameID);
    Hash128 hash = HashWithSeed(name, std::strlen(name), Hash128());
    return HashWithSeed(value, length, hash);
}

// Compares the second word only when the first ones tie, giving std::sort the strict ordering it
// requires; equal hashes are less in neither direction.
bool HashLess(const Hash128& a, const Hash128& b)
{
    return a.hashData.u64[0] != b.hashData.u64[0] ? a.hashData.u64[0] < b.hashData.u64[0]
                                                  : a.hashData.u64[1] < b.hashData.u64[1];
}
} // namespace

Hash128 HashQuantisedVector3(float x, float y, float z)
{
    const int32_t values[3] = {QuantiseThousandths(x), QuantiseThousandths(y), QuantiseThousandths(z)};
    return HashWithSeed(values, sizeof(values), Hash128());
}

Hash128 HashQuantisedMatrix(const float* values)
{
    int32_t quantised[16];
    for (int i = 0; i < 16; ++i)
        quantised[i] = QuantiseThousandths(values[i]);
    return HashWithSeed(quantised, sizeof(quantised), Hash128());
}

Hash128 Hash128Combine(const Hash128& seed, const Hash128& a, const Hash128& b)
{
    return HashWithSeed(b.hashData.bytes, 16, HashWithSeed(a.hashData.bytes, 16, seed));
}

Hash128 GetMaterialPropertiesHash(const Material* material)
{
    if (material == nullptr)
        return Hash128();
    const QueltPropertySheet& saved = material->GetSavedProperties();
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    hashes.reserve(saved.m_TexEnvs.size() + saved.m_Floats.size() + saved.m_Colors.size());
    for (const auto& [name, texture] : saved.m_TexEnvs)
    {
        // The texture reference itself is left out: only how it is placed changes the render.
        const char* text = GetPropertyNameString(name);
        Hash128 hash = HashWithSeed(text, std::strlen(text), Hash128());
        hash = HashWithSeed(texture.m_Scale, sizeof(texture.m_Scale), hash);
        hashes.push_back(HashWithSeed(texture.m_Offset, sizeof(texture.m_Offset), hash));
    }
    for (const auto& [name, value] : saved.m_Floats)
        hashes.push_back(HashProperty(name, &value, sizeof(value)));
    for (const auto& [name, colour] : saved.m_Colors)
    {
        // Copied into an array so that the hashed bytes are r, g, b, a in that order, whatever the
        // layout of the saved colour type.
        const float values[4] = {colour.r, colour.g, colour.b, colour.a};
        hashes.push_back(HashProperty(name, values, sizeof(values)));
    }
    // Without the sort, the result would follow the iteration order of the three containers, and
    // two materials with the same properties could hash differently.
    std::sort(hashes.begin(), hashes.end(), HashLess);

    Hash128 hash = HashWithSeed(hashes.data(), hashes.size() * sizeof(Hash128), Hash128());
    const int32_t flags = int32_t(material->GetLightmapFlags());
    hash = HashWithSeed(&flags, sizeof(flags), hash);
    const core::string& keywords = material->GetKeywordString();
    hash = HashWithSeed(keywords.c_str(), keywords.size(), hash);
    const int32_t colorSpace = GetActiveColorSpace();
    hash = HashWithSeed(&colorSpace, sizeof(colorSpace), hash);
    const LightmapSettings* settings = GetLightmapSettings();
    // Without lightmap settings the boost counts as 1, so the result equals that of settings whose
    // boost is 1.
    const float albedoBoost = settings != nullptr ? settings->GetGISettings().albedoBoost : 1.0f;
    return HashWithSeed(&albedoBoost, sizeof(albedoBoost), hash);
}
