// The stored forms of avatar constants (with their skeletons, human and hands) and of value
// layouts with their value arrays, from untrusted bytes, read by the binary read or type-checked,
// then used as evaluation would once they pass the validation pass. Checked on every input:
// - no read runs past its bytes, nothing is read or written out of bounds;
// - every block the reads, clones and poses allocate is returned ("Animation" live bytes end
//   where they started);
// - an avatar that passes validation clones into one block whose clone is the same size and the
//   same bytes, its default pose converts local -> global -> local in the clone, and its stored
//   form written back reads again to the same bytes;
// - a value layout that passes validation addresses every element of value arrays made for it.
//
// Input: byte 0 picks the read (bit 0: type-checked) and the record (bit 1: value layout and
// values; else an avatar); the rest is the object's bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Animation/Avatar/AvatarConstantTransfer.h"
#include "Runtime/Animation/Avatar/AvatarValidation.h"
#include "Runtime/Animation/Blobs/BlobClone.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Animation/Values/ValueArrayTransfer.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
struct AvatarHolder
{
    ChainedBlobAllocator blobs{kMemAnimation};
    AvatarConstant avatar;

    static const char* GetTypeString() { return "AvatarHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetBlobAllocator(&blobs);
        transfer.Transfer(avatar, "m_Avatar");
        transfer.SetBlobAllocator(nullptr);
    }
};

struct ValuesHolder
{
    ChainedBlobAllocator blobs{kMemAnimation};
    ValueArrayConstant constant;
    ValueArray values;

    static const char* GetTypeString() { return "ValuesHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetBlobAllocator(&blobs);
        transfer.Transfer(constant, "m_Constant");
        transfer.Transfer(values, "m_Values");
        transfer.SetBlobAllocator(nullptr);
    }
};

template<class Holder>
TypeTree* BuildLayout()
{
    Holder holder;
    TypeTree* tree = new TypeTree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(tree, 0, &holder, int32_t(sizeof(holder)));
    build.TransferRoot(holder, Holder::GetTypeString());
    return tree;
}

struct AnimationBlobFuzzState
{
    TypeTree* avatarLayout = BuildLayout<AvatarHolder>();
    TypeTree* valuesLayout = BuildLayout<ValuesHolder>();
};

template<class Holder>
bool ReadHolder(const TypeTree& layout, Holder& holder, bool typeChecked, const uint8_t* data, size_t size)
{
    if (typeChecked)
        return ReadTypeCheckedFuzzRoot(layout, holder, Holder::GetTypeString(), data, size, 0);
    return ReadFuzzRoot(holder, Holder::GetTypeString(), data, size);
}

// Written back, read again and written again: the second write keeps the first's bytes.
template<class Holder>
void CheckStoredFormSettles(Holder& holder)
{
    const std::vector<uint8_t> written = WriteFuzzRoot(holder, Holder::GetTypeString());
    Holder again;
    QUELT_FUZZ_CHECK(ReadFuzzRoot(again, Holder::GetTypeString(), written.data(), written.size()), "a written record was refused");
    QUELT_FUZZ_CHECK(WriteFuzzRoot(again, Holder::GetTypeString()) == written, "a written record read back as another");
}

void UseAvatar(AvatarHolder& holder)
{
    if (!ValidateAvatarConstant(holder.avatar, "fuzz"))
        return;
    ChainedBlobAllocator owner(kMemAnimation);
    uint64_t size = 0;
    AvatarConstant* clone = CloneBlob(holder.avatar, owner, size, 16);
    QUELT_FUZZ_CHECK(clone != nullptr, "a valid avatar did not clone");
    uint64_t again = 0;
    AvatarConstant* second = CloneBlob(*clone, owner, again, 16);
    QUELT_FUZZ_CHECK(second != nullptr && again == size, "a clone's clone has another size");
    QUELT_FUZZ_CHECK(std::memcmp(second, clone, size_t(size)) == 0, "a clone's clone holds other bytes");

    const Skeleton* skeleton = clone->m_AvatarSkeleton.Get();
    SkeletonPose* local = clone->m_DefaultPose.Get();
    if (skeleton != nullptr && local != nullptr)
    {
        SkeletonPose* global = CreateSkeletonPose(*skeleton, owner);
        SkeletonPose* back = CreateSkeletonPose(*skeleton, owner);
        if (global != nullptr && back != nullptr)
        {
            SkeletonPoseComputeGlobal(*skeleton, *local, *global);
            SkeletonPoseComputeLocal(*skeleton, *global, *back);
            SkeletonPoseCopy(*back, *local);
        }
    }
    owner.Release();
    CheckStoredFormSettles(holder);
}

void UseValues(ValuesHolder& holder)
{
    if (!ValidateValueArrayConstant(holder.constant, "fuzz"))
        return;
    ChainedBlobAllocator owner(kMemAnimation);
    ValueArray* made = CreateValueArray(holder.constant, owner);
    ValueArray* other = CreateValueArray(holder.constant, owner);
    QUELT_FUZZ_CHECK(made != nullptr && other != nullptr, "a value array could not be made");
    ValueArrayCopy(holder.values, *made);
    // Every entry onto itself: each addresses an element of both arrays.
    std::vector<int32_t> map(holder.constant.m_ValueArray.m_Count);
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = int32_t(i);
    ValueArrayCopyBySourceMapping(holder.constant, *made, holder.constant, *other, map.data());
    ValueArrayCopyByDestinationMapping(holder.constant, *other, holder.constant, *made, map.data());
    owner.Release();
    CheckStoredFormSettles(holder);
}

// Seeds from the engine's own writer: a small avatar, a humanoid one, an empty one, and a value
// layout of every kind with its values.
void WriteSeeds(const char* folder)
{
    AvatarHolder avatar;
    Skeleton* skeleton = CreateSkeleton(3, 1, avatar.blobs);
    for (uint32_t i = 0; i < 3; ++i)
    {
        skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
        skeleton->m_ID[i] = 10 + i;
    }
    skeleton->m_Node[2].m_AxesId = 0;
    avatar.avatar.m_AvatarSkeleton = skeleton;
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, avatar.blobs);
    pose->m_X[1].t.y = 1.0f;
    pose->m_X[2].s.x = -1.0f;
    avatar.avatar.m_AvatarSkeletonPose = pose;
    avatar.avatar.m_DefaultPose = CreateSkeletonPose(*skeleton, avatar.blobs);
    avatar.avatar.m_DefaultPose->m_X[2].t.z = 2.0f;
    const std::vector<uint8_t> plain = WriteFuzzRoot(avatar, "AvatarHolder");
    WriteFuzzSeedFile(folder, "avatar-binary", 0, plain);
    WriteFuzzSeedFile(folder, "avatar-type-checked", 1, plain);

    Human* human = new (avatar.blobs.Allocate(sizeof(Human), alignof(Human))) Human();
    human->m_Skeleton = CreateSkeleton(2, 0, avatar.blobs);
    human->m_Skeleton->m_Node[1].m_ParentId = 0;
    human->m_LeftHand = new (avatar.blobs.Allocate(sizeof(Hand), alignof(Hand))) Hand();
    avatar.avatar.m_Human = human;
    AllocateBlobArray(avatar.avatar.m_HumanSkeletonIndexArray, 2, avatar.blobs);
    avatar.avatar.m_HumanSkeletonIndexArray[0] = 0;
    avatar.avatar.m_HumanSkeletonIndexArray[1] = 2;
    avatar.avatar.m_RootMotionBoneIndex = 1;
    const std::vector<uint8_t> humanoid = WriteFuzzRoot(avatar, "AvatarHolder");
    WriteFuzzSeedFile(folder, "humanoid-binary", 0, humanoid);
    WriteFuzzSeedFile(folder, "humanoid-type-checked", 1, humanoid);

    AvatarHolder empty;
    WriteFuzzSeedFile(folder, "avatar-empty", 0, WriteFuzzRoot(empty, "AvatarHolder"));

    ValuesHolder values;
    const uint32_t types[] = {kValueTypeFloat, kValueTypePosition, kValueTypeTrigger, kValueTypeQuaternion, kValueTypeInt,
        kValueTypeBool, kValueTypeScale, kValueTypeFloat};
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(types, 8, values.blobs);
    values.constant.m_ValueArray = constant->m_ValueArray;
    ValueArray* made = CreateValueArray(*constant, values.blobs);
    made->m_Floats[1] = 0.5f;
    made->m_Positions[0].y = 3.0f;
    made->m_Bools[1] = 1;
    values.values = *made;
    const std::vector<uint8_t> valueBytes = WriteFuzzRoot(values, "ValuesHolder");
    WriteFuzzSeedFile(folder, "values-binary", 2, valueBytes);
    WriteFuzzSeedFile(folder, "values-type-checked", 3, valueBytes);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AnimationBlobFuzzState& state = FuzzObjectState<AnimationBlobFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    const bool typeChecked = (selector & 1) != 0;
    const int64_t before = GetMemoryManager().GetLiveBytes(kMemAnimation);
    if ((selector & 2) != 0)
    {
        ValuesHolder holder;
        if (ReadHolder(*state.valuesLayout, holder, typeChecked, data + 1, size - 1))
            UseValues(holder);
    }
    else
    {
        AvatarHolder holder;
        if (ReadHolder(*state.avatarLayout, holder, typeChecked, data + 1, size - 1))
            UseAvatar(holder);
    }
    QUELT_FUZZ_CHECK(GetMemoryManager().GetLiveBytes(kMemAnimation) == before, "an animation block was not returned");
    return 0;
}
