#pragma once
// Test support of the clip tests: the object model with a user class that records the motion
// messages it hears, a recording clip-modified hook, and a muscle clip put into a clip the way a
// load puts it there (a type-checked read of the two muscle-clip fields alone).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/AnimationClipBindingConstantTransfer.h"
#include "Runtime/Animation/Clips/Tests/StoredMuscleClip.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Links/ObjectLinkList.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

/// Something that depends on clips: it links itself to their user lists.
class TestMotionUser : public Object
{
    QUELT_DECLARE_OBJECT_CLASS(TestMotionUser, Object)
public:
    TestMotionUser(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode), m_Uses(this, kMemDefault) {}

    ObjectLinkList m_Uses;
};

/// What the users and the hook heard, in order: "modify:<id>", "delete:<id>", "hook:<clip id or 0>".
std::vector<std::string>& ClipTestHeard();

/// Gives `clip` a muscle clip running from `start` to `stop`; a human one drives one muscle slot
/// from a constant curve.
void GiveMuscleClip(AnimationClip& clip, float start, float stop, bool loop, bool human = false);

class AnimationClipTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    AnimationClip* MakeClip(const char* name = "Walk");
    TestMotionUser* MakeUserOf(AnimationClip& clip);
    std::vector<Object*> m_Objects;
    /// The "Animation" bytes live when the test began: a test leaves them as it found them.
    int64_t m_AnimationBytes = 0;
};
