/*
 * Logs one posted error three times: while its object lives, after the object is destroyed, and
 * with instance ID 0. The error carries only an ID, so the name is looked up at the moment of
 * logging, and a lookup that finds nothing must still produce the full text with INVALID as the
 * name.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Procedural/System/SubstanceErrorLog.h"

TEST(SubstanceErrorLog, PostedErrorsNameTheirMaterialOrInvalid)
{
    EnsureAllClassesRegistered();
    // Any named object stands for the material: the log reads its name and instance ID alone.
    TextAsset* named = static_cast<TextAsset*>(CreateObjectOfType(TextAsset::GetClassTypeRecord()));
    named->SetName("Bricks");
    LogCapture capture;
    SubstancePostedError error;
    error.message = "Failed to start substance computation";
    error.materialID = named->GetInstanceID();
    error.code = 3;
    LogSubstancePostedError(error);
    // Saved before the object is destroyed, because the first entry is checked against it
    // afterwards. The error keeps the same ID, which now leads to no object.
    const int32_t id = named->GetInstanceID();
    DestroyObjectInstance(named);
    LogSubstancePostedError(error);
    error.materialID = 0;
    LogSubstancePostedError(error);
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].message, "Failed to start substance computation Material(Bricks) Error Code (3)");
    EXPECT_EQ(entries[0].instanceID, id);
    EXPECT_EQ(entries[0].type, kLogTypeError);
    EXPECT_EQ(entries[1].message, "Failed to start substance computation Material(INVALID) Error Code (3)");
    EXPECT_EQ(entries[1].instanceID, 0);
    EXPECT_EQ(entries[2].message, "Failed to start substance computation Material(INVALID) Error Code (3)");
}
