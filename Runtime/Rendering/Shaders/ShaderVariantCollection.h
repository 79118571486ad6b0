#pragma once
// An asset listing, per shader, the keyword sets and pass types a game wants compiled before it
// first draws with them (class 200 "ShaderVariantCollection", a NamedObject). Warming it up draws
// one invisible triangle with every listed variant, so that the device creates each program and
// pipeline state ahead of play.
//
// Every shader ever added keeps its entry, even when its list becomes empty. A list is sorted by
// pass type, then by the keyword words as one unsigned 256-bit number (word 3 most significant),
// and holds no duplicates; lookups are binary searches. Keywords are stored by name, so a file
// written under other keyword indices is sorted again (and duplicates dropped) after reading.
//
// Main thread.
#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/ShaderState/ShaderKeywordBits.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class Shader;

/// Pass types a variant may name.
constexpr int32_t kShaderVariantMaxPassType = 13;

/// One listed variant: a keyword set and a pass type.
struct ShaderVariant
{
    ShaderKeywordBits keywords;
    int32_t passType = 0;
};

/// The collection's lookup order (pass type, then keywords from word 3 down).
bool ShaderVariantLess(const ShaderVariant& a, const ShaderVariant& b);
bool operator==(const ShaderVariant& a, const ShaderVariant& b);

using ShaderVariantList = dynamic_array<ShaderVariant>;

class ShaderVariantCollection : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(ShaderVariantCollection, NamedObject)

public:
    /// No entries, not warmed up.
    ShaderVariantCollection(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ShaderVariantCollection() override;

    /// "m_Name", then "m_Shaders" (map of "PPtr<Shader>" to "ShaderInfo" with its "variants").
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Shader instance ID (signed order) to its sorted variants.
    using ShaderMap = std::map<int32_t, ShaderVariantList>;

    /// False for a null shader or a pass type outside 0 to 13 (no entry made) and for a variant
    /// already listed (the entry is made); otherwise inserts it and clears the warmed-up flag.
    bool AddVariant(Shader* shader, int32_t passType, const ShaderKeywordBits& keywords);
    /// False for invalid arguments, an unlisted shader or variant; otherwise erases it (the
    /// shader's entry stays) and clears the warmed-up flag.
    bool RemoveVariant(Shader* shader, int32_t passType, const ShaderKeywordBits& keywords);
    bool Contains(Shader* shader, int32_t passType, const ShaderKeywordBits& keywords) const;
    /// Erases every entry and clears the warmed-up flag.
    void Clear();

    int32_t GetShaderCount() const { return int32_t(m_Shaders.size()); }
    /// The sum of all list sizes.
    int32_t GetVariantCount() const;
    const ShaderMap& GetShaders() const { return m_Shaders; }

    /// Draws every listed variant's passes once on the calling thread's device; does nothing when
    /// already warmed up. Sets the flag even when the device could not draw.
    void WarmUp();
    bool IsWarmedUp() const { return m_WarmedUp; }

private:
    ShaderMap m_Shaders;
    bool m_WarmedUp = false;
};
