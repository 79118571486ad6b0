#pragma once
// Test support for RectTransforms: the transform fixture, with the RectTransform class initialised
// (its OnTransformChanged handler in the message table), the transform message recorder also
// hearing "OnRectTransformDimensionsChange" and "OnRectTransformRemoved", and script services
// that count the calls of "SendReapplyDrivenProperties".
#include <string>
#include <vector>

#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Objects/Transform/Tests/TransformTestSupport.h"

/// The names of the two messages of a RectTransform's rectangle.
inline constexpr const char* kDimensionsChangeMessageName = "OnRectTransformDimensionsChange";
inline constexpr const char* kRemovedMessageName = "OnRectTransformRemoved";

class RectTransformTest : public TransformTest
{
public:
    /// The names of the GameObjects whose RectTransform asked the scripts to apply driven values
    /// again, in order.
    static std::vector<std::string>& ReapplyCalls();

protected:
    void SetUp() override;
    void TearDown() override;

    /// A bare RectTransform without GameObject, reset, never updated (dirty).
    RectTransform& MakeBareRect();
    /// A GameObject named `name` with a reset RectTransform and a message recorder after it.
    RectTransform& MakeRect(const char* name);
    /// A scripting manager in its global slot until the test ends, so that RectTransforms call the
    /// scripts.
    Object* MakeScriptingManager();
    /// The heard messages named `message`, as receiver names in order.
    static std::vector<std::string> HeardReceivers(const char* message);
};
