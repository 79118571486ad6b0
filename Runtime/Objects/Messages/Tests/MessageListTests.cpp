/*
 * Checks how a message list numbers its messages and what it reports when two declarations of one
 * name disagree. Two helpers turn a finalized list into text, one row per message, so that a whole
 * numbering can be compared with one expected table. That table is held against the process-wide
 * list and against reordered copies of it, while the remaining tests build small lists from local
 * descriptors. The order is the same throughout: declare the descriptors, finalize the list, and
 * only then read indices and the interest count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Messages/MessageList.h"
#include "Runtime/Objects/Messages/Tests/MessageTestClasses.h"
#include "Runtime/Objects/Messages/Tests/SystemMessageFixture.h"
#include "Runtime/Objects/Types/ParameterTypes.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{
// The parameter type's name. The process-wide parameter type records are named only when the
// engine registers its classes, which the test runner does not, so they are recognised by address.
std::string ParameterTypeName(const TypeRecord* type)
{
    // A null type means the message takes no parameter, as in the row "16 OnApplicationQuit 1
    // none".
    if (type == nullptr)
        return "none";
    for (size_t index = 0; index < kParameterTypeCount; ++index)
    {
        if (type == &GetParameterTypeRecord(index))
            return GetParameterTypeName(index);
    }
    // Any other record is expected to carry its own name. The "(unnamed)" fallback matters because
    // building a std::string from a null pointer is undefined behaviour.
    return type->className != nullptr ? type->className : "(unnamed)";
}

// One line per message: index, name, options, the parameter type's name ("none" for no
// parameter) and the extra parameter name when there is one.
std::string DescribeMessageList(const MessageList& list)
{
    std::string text;
    // Rows follow the order in which the list holds its messages, while the printed number comes
    // from m_Index. A table that counts 0, 1, 2 therefore also shows that the list itself is in
    // index order.
    for (const MessageDescriptor* message : list.GetMessages())
    {
        text += std::to_string(message->m_Index) + " " + message->m_Name + " " + std::to_string(message->m_Options) + " ";
        text += ParameterTypeName(message->m_ParameterType);
        // The extra name ends the row, after the type: "37 OnDisconnectedFromMasterServer 1 int
        // NetworkDisconnection".
        if (message->m_ParameterTypeName != nullptr)
            text += std::string(" ") + message->m_ParameterTypeName;
        text += "\n";
    }
    return text;
}

// Interest-tracked messages first, then every other message by byte-wise name.
const char* const kSystemMessageTable =
        "0 OnAnimatorIK 13 int\n"
        "1 OnAnimatorMove 13 none\n"
        "2 OnCollisionEnter 9 Collision\n"
        "3 OnCollisionEnter2D 9 Collision2D\n"
        "4 OnCollisionExit 9 Collision\n"
        "5 OnCollisionExit2D 9 Collision2D\n"
        "6 OnCollisionStay 9 Collision\n"
        "7 OnCollisionStay2D 9 Collision2D\n"
        "8 OnDidVelocityChange 12 Vector3f\n"
        "9 OnTransformChanged 8 int\n"
        "10 OnTriggerStay 9 Collider\n"
        "11 OnWillRenderObject 13 none\n"
        "12 ForceRecreateCollider 0 none\n"
        "13 OnAnimatorMoveBuiltin 0 RootMotionData\n"
        "14 OnApplicationFocus 1 bool\n"
        "15 OnApplicationPause 1 bool\n"
        "16 OnApplicationQuit 1 none\n"
        "17 OnBecameInvisible 1 none\n"
        "18 OnBecameVisible 1 none\n"
        "19 OnBeforeTransformParentChanged 1 none\n"
        "20 OnCanvasGroupChanged 1 none\n"
        "21 OnCanvasHierarchyChanged 1 none\n"
        "22 OnCompositeColliderAdded 0 CompositeCollider2D\n"
        "23 OnCompositeColliderRemoved 0 CompositeCollider2D\n"
        "24 OnConnectedToServer 1 none\n"
        "25 OnControllerColliderHit 1 ControllerColliderHit\n"
        "26 OnCullSceneChanged 0 none\n"
        "27 OnDidAddComponent 0 Component\n"
        "28 OnDidDeleteMotion 0 none\n"
        "29 OnDidModifyAnimatorController 0 none\n"
        "30 OnDidModifyAvatar 0 none\n"
        "31 OnDidModifyMesh 0 none\n"
        "32 OnDidModifyMeshBounds 0 none\n"
        "33 OnDidModifyMeshDelete 0 Mesh\n"
        "34 OnDidModifyMotion 0 none\n"
        "35 OnDidModifyOverrideClip 0 none\n"
        "36 OnDidRemoveComponent 0 Component\n"
        "37 OnDisconnectedFromMasterServer 1 int NetworkDisconnection\n"
        "38 OnDisconnectedFromServer 1 int NetworkDisconnection\n"
        "39 OnFailedToConnect 1 int NetworkConnectionError\n"
        "40 OnFailedToConnectToMasterServer 1 int NetworkConnectionError\n"
        "41 OnGridDimensionsChanged 0 none\n"
        "42 OnJointBreak 1 float\n"
        "43 OnJointBreak2D 1 Joint2D\n"
        "44 OnLayersChanged 0 none\n"
        "45 OnLevelWasLoaded 1 int\n"
        "46 OnMasterServerEvent 1 int MasterServerEvent\n"
        "47 OnMeshFilterChanged 0 none\n"
        "48 OnParticleCollision 1 GameObject\n"
        "49 OnParticleTrigger 1 none\n"
        "50 OnPlayerConnected 1 int NetworkPlayer\n"
        "51 OnPlayerDisconnected 1 int NetworkPlayer\n"
        "52 OnPostRender 5 none\n"
        "53 OnPreCull 5 none\n"
        "54 OnPreRender 5 none\n"
        "55 OnRectTransformDimensionsChange 1 none\n"
        "56 OnRectTransformRemoved 1 none\n"
        "57 OnServerInitialized 1 int NetworkPlayer\n"
        "58 OnSetPolygon2D 0 Polygon2D\n"
        "59 OnSpriteTilingPropertyChange 0 SpriteTilingChange\n"
        "60 OnTerrainChanged 1 int TerrainChangedFlags\n"
        "61 OnTilemapChanged 0 TilemapChange\n"
        "62 OnTransformChildrenChanged 1 none\n"
        "63 OnTransformParentChanged 1 none\n"
        "64 OnTriggerEnter 1 Collider\n"
        "65 OnTriggerEnter2D 1 Collider2D\n"
        "66 OnTriggerExit 1 Collider\n"
        "67 OnTriggerExit2D 1 Collider2D\n"
        "68 OnTriggerStay2D 1 Collider2D\n"
        "69 kOnTilemapTileChanged 0 TilemapTileChange\n"
        "70 kOnTilemapTilePreChange 0 TilemapTileChange\n";

// Any change to a system message's name, options or parameter has to be made in the expected table
// too, and may renumber others. If OnTriggerEnter became interest-tracked, it would move from 64
// to 10, the present rows 10 to 63 would each move up by one, and the interest count would be 13.
TEST(MessageList, NumbersTheSystemMessagesInterestTrackedFirstThenByName)
{
    FinalizeMessageList();
    const std::string table = DescribeMessageList(GetMessageList());
    std::printf("%s", table.c_str());
    // The right side is a std::string, so this compares text and not addresses. The options are
    // part of it: the first twelve rows are exactly those whose options include 8 (8, 9, 12 or
    // 13).
    EXPECT_EQ(kSystemMessageTable, table);
    EXPECT_EQ(12, GetInterestMessageCount());
    for (int32_t index = 0; index < int32_t(GetMessageList().Size()); ++index)
        EXPECT_EQ(index, GetMessageByIndex(index)->m_Index);
    // Valid indices run from 0 to Size() - 1, here 0 to 70. The values just outside both ends must
    // give null and not a neighbouring message.
    EXPECT_EQ(nullptr, GetMessageByIndex(-1));
    EXPECT_EQ(nullptr, GetMessageByIndex(int32_t(GetMessageList().Size())));
}

// The list is shared by the whole process and several tests finalize it, so a repeated call must
// neither renumber nor duplicate anything. The first call here may itself be a repeat if another
// test ran earlier.
TEST(MessageList, FinalizingTwiceKeepsTheNumbering)
{
    FinalizeMessageList();
    const std::string first = DescribeMessageList(GetMessageList());
    FinalizeMessageList();
    EXPECT_EQ(first, DescribeMessageList(GetMessageList()));
}

TEST(MessageList, TheNumberingDoesNotDependOnTheOrderOfDeclaration)
{
    FinalizeMessageList();
    // Taken after finalizing, so the unshuffled, unreversed case feeds in a sequence that is
    // already sorted.
    const std::vector<const MessageDescriptor*> system(GetMessageList().GetMessages().begin(), GetMessageList().GetMessages().end());

    struct Order
    {
        const char* name;
        unsigned seed; // 0: no shuffle
        bool reversed;
    };
    const Order orders[] = {
        {"numbered order", 0, false},
        {"reversed", 0, true},
        {"shuffled 1", 1, false},
        {"shuffled 2", 2, false},
        {"shuffled 3", 3, true},
    };
    for (const Order& order : orders)
    {
        SCOPED_TRACE(order.name);
        std::vector<const MessageDescriptor*> declared = system;
        // The seed is fixed, so a failing order comes back on the next run with the same standard
        // library. Reversal is applied after shuffling, which means "shuffled 3" goes through both
        // steps.
        if (order.seed != 0)
            std::shuffle(declared.begin(), declared.end(), std::mt19937(order.seed));
        if (order.reversed)
            std::reverse(declared.begin(), declared.end());

        // The callback maps each parameter type to itself. ParameterTypeName recognises the shared
        // records by address, so mapping them to other records could change the type column and
        // break the comparison.
        CopiedMessageList copy(declared, [](const TypeRecord* type) { return type; });
        copy.list.Finalize();
        EXPECT_EQ(kSystemMessageTable, DescribeMessageList(copy.list));
        EXPECT_EQ(12, copy.list.GetInterestMessageCount());
    }
}

// With no messages even index 0 is out of range, so the lookup has to return null.
TEST(MessageList, AnEmptyListFinalisesToNoMessages)
{
    MessageList list;
    list.Finalize();
    EXPECT_EQ(0u, list.Size());
    EXPECT_EQ(0, list.GetInterestMessageCount());
    EXPECT_EQ(nullptr, list.GetByIndex(0));
}

// Declares OnJointBreak twice per case and checks the reports and the numbering. A conflict is
// only logged: finalizing still completes and drops neither declaration.
TEST(MessageList, ConflictingDeclarationsOfOneNameAreReportedAndBothKeepAnIndex)
{
    static const TypeRecord kIntType = MakeTestParameterType("int");
    static const TypeRecord kFloatType = MakeTestParameterType("float");
    static const char kNetworkPlayer[] = "NetworkPlayer";
    static const char kOtherName[] = "NetworkPlayer (another text)";

    struct Declaration
    {
        uint32_t options;
        const TypeRecord* type;
        const char* typeName;
    };
    struct Case
    {
        const char* name;
        Declaration first;
        Declaration later;
        // Counts one report for a differing type and another for a differing extra name, so a pair
        // that differs in both expects 2. Differing options are counted apart, in optionReports.
        size_t definitionReports;
        size_t optionReports;
    };
    const Case cases[] = {
        {"identical declarations", {1, &kFloatType, nullptr}, {1, &kFloatType, nullptr}, 0, 0},
        {"float and int parameters", {1, &kFloatType, nullptr}, {1, &kIntType, nullptr}, 1, 0},
        {"a parameter and none", {1, &kFloatType, nullptr}, {1, nullptr, nullptr}, 1, 0},
        {"extra names as different texts", {1, &kIntType, kNetworkPlayer}, {1, &kIntType, kOtherName}, 1, 0},
        {"an extra name and none", {1, &kIntType, kNetworkPlayer}, {1, &kIntType, nullptr}, 1, 0},
        {"type and extra name both differ", {1, &kIntType, kNetworkPlayer}, {1, &kFloatType, nullptr}, 2, 0},
        {"options differ", {1, &kFloatType, nullptr}, {5, &kFloatType, nullptr}, 0, 1},
        {"everything differs", {1, &kIntType, kNetworkPlayer}, {9, &kFloatType, nullptr}, 2, 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Each case gets a fresh list, so earlier declarations cannot add reports. The list is
        // declared before its descriptors because they take it in their constructors; being
        // locals, they are also destroyed before it.
        MessageList list;
        // This name and OnLayersChanged sort on either side of OnJointBreak, so the pair has a
        // neighbour before and after it.
        MessageDescriptor before(list, "OnApplicationQuit", 1, nullptr);
        MessageDescriptor first(list, "OnJointBreak", test.first.options, test.first.type, test.first.typeName);
        MessageDescriptor other(list, "OnLayersChanged", 0, nullptr);
        MessageDescriptor later(list, "OnJointBreak", test.later.options, test.later.type, test.later.typeName);

        // The capture must exist before Finalize, since that is the call that logs the conflicts.
        LogCapture capture;
        list.Finalize();
        EXPECT_EQ(test.definitionReports, capture.CountContaining("There are conflicting definitions of the message: "
            "OnJointBreak. The parameter of one message has to be the same across all definitions of that message."));
        EXPECT_EQ(test.optionReports, capture.CountContaining("There are conflicting options of the message: OnJointBreak"));
        // The total rules out any further entry, such as a report about one of the two unrelated
        // messages.
        EXPECT_EQ(test.definitionReports + test.optionReports, capture.Entries().size());
        for (const CapturedLogEntry& entry : capture.Entries())
            EXPECT_EQ(kLogTypeError, entry.type);

        // Both declarations stay and get neighbouring indices.
        ASSERT_EQ(4u, list.Size());
        // A declaration that is interest-tracked moves to the front and leaves its twin behind. In
        // "everything differs" the order is later 0, OnApplicationQuit 1, first 2, OnLayersChanged
        // 3, so the pair is not adjacent, yet all three reports are still expected. Otherwise the
        // pair takes 1 and 2.
        const bool laterInterest = (test.later.options & kMessageInterestTracked) != 0;
        if (!laterInterest)
        {
            EXPECT_EQ(1, std::abs(first.m_Index - later.m_Index));
        }
        EXPECT_NE(first.m_Index, later.m_Index);
        for (int32_t index = 0; index < 4; ++index)
            EXPECT_EQ(index, list.GetByIndex(index)->m_Index);
    }
}

// Tracked messages are sorted among themselves, then the rest: Omega, Zeta and alpha take 0 to 2,
// Alpha and Beta take 3 and 4.
TEST(MessageList, InterestTrackedMessagesComeFirstWhateverTheirNames)
{
    MessageList list;
    MessageDescriptor zeta(list, "Zeta", kMessageInterestTracked, nullptr);
    MessageDescriptor alpha(list, "Alpha", kMessageForScripts, nullptr);
    // Differs from "Alpha" only in case, which makes it a separate message and not a second
    // declaration of the same one.
    MessageDescriptor lower(list, "alpha", kMessageInterestTracked | kMessageForScripts, nullptr);
    MessageDescriptor beta(list, "Beta", kMessageNoOptions, nullptr);
    MessageDescriptor omega(list, "Omega", kMessageInterestTracked, nullptr);
    list.Finalize();

    // Byte-wise: upper-case letters sort before lower-case ones.
    EXPECT_EQ(0, omega.m_Index);
    EXPECT_EQ(1, zeta.m_Index);
    EXPECT_EQ(2, lower.m_Index);
    EXPECT_EQ(3, alpha.m_Index);
    EXPECT_EQ(4, beta.m_Index);
    // As tracked messages fill the lowest indices, this count is also the first index that is not
    // tracked.
    EXPECT_EQ(3, list.GetInterestMessageCount());
}
} // namespace
