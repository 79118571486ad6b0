/*
 * Compares a selection of the global message descriptors with their expected name, options and
 * parameter type. The expected type records are fetched first from the class catalogue and the
 * parameter type table, and the descriptors must point to those very records.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/ParameterTypes.h"

namespace
{
// The parameter records are the engine's own: catalogue classes and message parameter types.
TEST(ModuleMessages, NameTheirParametersByTheEnginesTypeRecords)
{
    const TypeRecord* const collider = GetClassCatalogueRecord(56);
    const TypeRecord* const gameObject = GetClassCatalogueRecord(1);
    const TypeRecord* const collision = &GetParameterTypeRecord(4);
    const TypeRecord* const floatType = &GetParameterTypeRecord(2);
    const TypeRecord* const vector3f = &GetParameterTypeRecord(5);
    const TypeRecord* const rootMotion = &GetParameterTypeRecord(6);
    const TypeRecord* const intType = &GetParameterTypeRecord(0);
    // Confirms that the numbers used above fetch the intended classes before their addresses serve
    // as expected values. The parameter type records get no such check, as they have no class name
    // until the engine registers its classes.
    ASSERT_STREQ("Collider", collider->className);
    ASSERT_STREQ("GameObject", gameObject->className);

    // The message is held by reference, so the loop inspects the global descriptor itself and not
    // a copy.
    struct Case
    {
        const MessageDescriptor& message;
        const char* name;
        uint32_t options;
        const TypeRecord* type;
    };
    // The options repeat those in the table of system messages in the message list tests, for
    // example 9 for OnTriggerStay and 13 for OnAnimatorIK, so a change to one has to be made in
    // both.
    const Case cases[] = {
        {g_OnTriggerEnterMessage, "OnTriggerEnter", 1, collider},
        {g_OnTriggerExitMessage, "OnTriggerExit", 1, collider},
        {g_OnTriggerStayMessage, "OnTriggerStay", 9, collider},
        {g_OnCollisionEnterMessage, "OnCollisionEnter", 9, collision},
        {g_OnCollisionExitMessage, "OnCollisionExit", 9, collision},
        {g_OnCollisionStayMessage, "OnCollisionStay", 9, collision},
        {g_OnJointBreakMessage, "OnJointBreak", 1, floatType},
        {g_OnDidVelocityChangeMessage, "OnDidVelocityChange", 12, vector3f},
        {g_OnParticleCollisionMessage, "OnParticleCollision", 1, gameObject},
        {g_OnParticleTriggerMessage, "OnParticleTrigger", 1, nullptr},
        {g_OnAnimatorMoveMessage, "OnAnimatorMove", 13, nullptr},
        {g_OnAnimatorMoveBuiltinMessage, "OnAnimatorMoveBuiltin", 0, rootMotion},
        {g_OnAnimatorIKMessage, "OnAnimatorIK", 13, intType},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        EXPECT_STREQ(test.name, test.message.m_Name);
        EXPECT_EQ(test.options, test.message.m_Options);
        // Names are compared as text but types by address: a different record with the same name
        // would fail. Null is expected for messages without a parameter, such as
        // OnParticleTrigger.
        EXPECT_EQ(test.type, test.message.m_ParameterType);
        // None of them names its parameter by text.
        EXPECT_EQ(nullptr, test.message.m_ParameterTypeName);
    }
}
} // namespace
