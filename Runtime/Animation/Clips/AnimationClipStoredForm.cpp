// The clip's field list (class version 6) for every transfer kind, with the upgrades of older
// stored versions and the checks a read makes before it trusts what it read.
#include <cstring>

#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/ClipClassIDs.h"
#include "Runtime/Animation/Clips/AnimationClipBindingConstantTransfer.h"
#include "Runtime/Animation/Clips/AnimationEventTransfer.h"
#include "Runtime/Animation/Clips/CompressedAnimationCurve.h"
#include "Runtime/Animation/Clips/CurveRecordTransfer.h"
#include "Runtime/Animation/Clips/PPtrCurveTransfer.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TransferReadCorruption.h"

namespace
{
// Handed to the transfer before the clip's own fields, because the upgrades further down ask it
// how old the stored version is.
constexpr int32_t kAnimationClipVersion = 6;
// Stored as 1 by version 5 and older for a clip of the legacy component.
constexpr int32_t kLegacyAnimationType = 1;

// Version 4 and older named the root-motion channels of non-human clips "Motion".
const char* const kMotionAttributes[] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y", "MotionQ.z",
    "MotionQ.w"};
// Matched to kMotionAttributes by index, so both tables must keep the same length and order.
const char* const kRootAttributes[] = {"RootT.x", "RootT.y", "RootT.z", "RootQ.x", "RootQ.y", "RootQ.z", "RootQ.w"};

// Changes the attribute in place and leaves keys, path and list order alone; "MotionQ.w" at index
// 6 becomes "RootQ.w".
void RenameMotionCurvesToRoot(dynamic_array<FloatCurve>& curves)
{
    for (FloatCurve& curve : curves)
    {
        // A curve whose stored class is not registered carries a null class, so the pointer is
        // tested before its ID is read.
        if (curve.classID == nullptr || curve.classID->persistentTypeID != kClipAnimatorClassID)
            continue;
        for (size_t i = 0; i < sizeof(kMotionAttributes) / sizeof(kMotionAttributes[0]); ++i)
        {
            if (curve.attribute == kMotionAttributes[i])
            {
                curve.attribute = kRootAttributes[i];
                break;
            }
        }
    }
}

// True only for kinds that put out the clip's data. A type tree build just describes fields and a
// remap just visits references, so neither should pay for packing curves.
template<class TransferFunction>
constexpr bool IsWritingKind()
{
    return !TransferFunction::kIsReading && TransferFunction::kKind != TransferKind::TypeTreeBuild &&
           TransferFunction::kKind != TransferKind::ReferenceRemap;
}

// Bytes between the read position and the end of the readable range. A position at or past the end
// gives 0, since the unsigned subtraction would otherwise wrap to a huge count.
template<class TransferFunction>
uint64_t BytesLeft(TransferFunction& transfer)
{
    const uint64_t position = transfer.GetCache().GetPosition();
    const uint64_t end = transfer.GetCache().GetRangeEnd();
    return end > position ? end - position : 0;
}
} // namespace

// One body serves every transfer kind, so the order of the calls is the order of the stored
// fields. Moving, adding or dropping a call changes the format and needs a new version with an
// upgrade for older data.
template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kAnimationClipVersion);
    constexpr TransferKind kind = TransferFunction::kKind;
    // The first field a read found corrupt: the whole clip is then dropped.
    const char* corrupt = nullptr;
    // Keeps the earliest failing field, because later failures may merely follow from it. The name
    // goes into the error that ValidateAfterRead logs.
    auto check = [&](const char* field) {
        if (corrupt == nullptr && TransferReadWasCorrupt(transfer))
            corrupt = field;
    };
    check("m_Name");

    transfer.Transfer(m_Legacy, "m_Legacy");
    transfer.Transfer(m_Compressed, "m_Compressed", kTransferMetaClipCompressionFlag);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kTransferMetaClipCompressionFlag);
    transfer.Align();
    check("m_Compressed");

    // A remap skips the rotation, Euler, position and scale curves, while the float and object
    // curves below it still take part.
    if constexpr (kind != TransferKind::ReferenceRemap)
    {
        // Memory holds the rotation curves unpacked; the stream carries them in one of two fields.
        dynamic_array<QuaternionCurve> unused(kMemTempAlloc);
        dynamic_array<CompressedAnimationCurve> packed(kMemTempAlloc);
        // The choice depends on m_Compressed, which must therefore be transferred first. A
        // compressed clip writes an empty list here, and on a read whatever stands here goes to
        // the throwaway list instead of the clip's curves.
        transfer.Transfer(m_Compressed ? unused : m_RotationCurves, "m_RotationCurves", kTransferMetaHidden);
        check("m_RotationCurves");
        // The skip option matters only for compressed clips. An uncompressed clip still transfers
        // this field, as an empty list when writing, so the field stays in its layout.
        if (!m_Compressed || !transfer.HasOption(kTransferSkipCompressedRotationCurves))
        {
            if constexpr (IsWritingKind<TransferFunction>())
            {
                if (m_Compressed)
                    CompressRotationCurves(GetName(), GetInstanceID(), m_RotationCurves, packed);
            }
            transfer.Transfer(packed, "m_CompressedRotationCurves", kTransferMetaHidden);
            check("m_CompressedRotationCurves");
            if constexpr (TransferFunction::kIsReading)
            {
                // Unpacks only a field that really arrived and only while nothing was found
                // corrupt; otherwise m_RotationCurves keeps what it held.
                if (m_Compressed && WasFieldRead(transfer) && corrupt == nullptr)
                    DecompressRotationCurves(GetName(), GetInstanceID(), packed, m_RotationCurves);
            }
        }
        transfer.Transfer(m_EulerCurves, "m_EulerCurves", kTransferMetaHidden);
        check("m_EulerCurves");
        transfer.Transfer(m_PositionCurves, "m_PositionCurves", kTransferMetaHidden);
        check("m_PositionCurves");
        transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kTransferMetaHidden);
        check("m_ScaleCurves");
    }
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kTransferMetaHidden);
    check("m_FloatCurves");
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kTransferMetaHidden);
    check("m_PPtrCurves");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");
    check("m_Bounds");

    if constexpr (kind == TransferKind::TypeCheckedRead)
    {
        if (transfer.IsVersionAtMost(4) && !IsHumanMotion())
            RenameMotionCurvesToRoot(m_FloatCurves);
        if (transfer.IsVersionAtMost(5))
        {
            // Starts at the legacy value, which stands if the transfer leaves it untouched. Any
            // other stored number makes the clip non-legacy, and the result replaces what m_Legacy
            // received above.
            int32_t animationType = kLegacyAnimationType;
            transfer.Transfer(animationType, "m_AnimationType");
            m_Legacy = animationType == kLegacyAnimationType;
        }
    }

    // Comes before the muscle clip because a read uses this size to reserve the block that the
    // constant is built in.
    transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
    check("m_MuscleClipSize");
    if constexpr (kind == TransferKind::TypeTreeBuild)
    {
        // Describing the layout needs only a default constant, so the clip's own muscle clip and
        // blob memory are not touched.
        ClipMuscleConstant described;
        transfer.Transfer(described, "m_MuscleClip");
    }
    else if constexpr (kind != TransferKind::ReferenceRemap)
    {
        // While the muscle clip is transferred, its blob data is allocated from the clip's own
        // m_Blobs. The earlier allocator is kept to be put back afterwards, so that later fields
        // do not allocate from this clip.
        BlobAllocator* previous = transfer.GetBlobAllocator();
        transfer.SetBlobAllocator(&m_Blobs);
        if (m_MuscleClip == nullptr)
        {
            bool reserve = true;
            if constexpr (TransferFunction::kIsReading)
            {
                // A size the rest of the object cannot hold is not worth a block.
                if (uint64_t(m_MuscleClipSize) > BytesLeft(transfer))
                {
                    // With 1200 bytes left, a size of 5000 reserves nothing. The constant is still
                    // created and the read runs on to the last field; the recorded name then makes
                    // ValidateAfterRead drop the clip.
                    reserve = false;
                    if (corrupt == nullptr)
                        corrupt = "m_MuscleClipSize";
                }
            }
            if (reserve)
                m_Blobs.Reserve(m_MuscleClipSize);
            m_MuscleClip = CreateClipMuscleConstant(m_Blobs);
        }
        if (m_MuscleClip != nullptr)
            transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
        transfer.SetBlobAllocator(previous);
        check("m_MuscleClip");
    }
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    check("m_ClipBindingConstant");
    transfer.Transfer(m_Events, "m_Events", kTransferMetaHidden);
    check("m_Events");

    // Has to follow the last field, since the check compares the muscle clip with the binding
    // constant.
    if constexpr (TransferFunction::kIsReading)
        ValidateAfterRead(corrupt);
}

// Ends a read in one of three ways: a corrupt field clears all the data, a fault in the muscle
// clip clears the caches, and otherwise the clip stays as read. Both failures are logged against
// the clip's instance ID.
void AnimationClip::ValidateAfterRead(const char* corruptField)
{
    if (corruptField != nullptr)
    {
        const core::string message = FormatString("AnimationClip '%s' has a corrupt %s field", GetName(), corruptField);
        ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, GetInstanceID());
        ClearAllData();
        return;
    }
    // The binding constant's column count is what the muscle clip's curve data is checked against.
    // A clip without a muscle clip has nothing to check and passes.
    const char* fault =
        m_MuscleClip != nullptr ? FindMuscleClipFault(*m_MuscleClip, m_ClipBindingConstant.CountColumns()) : nullptr;
    if (fault != nullptr)
    {
        const core::string message = FormatString("Animation clip '%s' has invalid curve data: %s", GetName(), fault);
        ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, GetInstanceID());
        ClearCaches();
    }
}

// Transfer is a template defined in this source file, so its instantiations for the transfer kinds
// are made here.
QUELT_IMPLEMENT_OBJECT_TRANSFERS(AnimationClip)
