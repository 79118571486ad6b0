/*
 * Defines the engine's shared messages as static descriptors, each of which appends itself to the
 * process-wide message list while static initialisation runs. A definition gives the name, the
 * option bits, the parameter's type record and, for some integer parameters, a label. No index is
 * set here: it stays -1 until the list is finalised, which MessageHandlerTable::Initialize does,
 * and from then on it selects the message's bits in the handler table. MessageHandlerTable::Build
 * compares the type record by pointer with the one a handler expects.
 */
#include "Runtime/Objects/Messages/EngineMessages.h"

#include "Runtime/Objects/Messages/MessageParameterIdentities.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"

// Without kMessageForScripts, a class's generic script handler does not count in Build, so only
// classes with a registered or inherited handler for this message get its bit. The null record
// means no parameter: a handler registered with a non-null type here would be reported and left
// out.
MessageDescriptor g_ForceRecreateColliderMessage("ForceRecreateCollider", kMessageNoOptions, nullptr);
// This lookup runs during static initialisation, so MessageParameterType has to work before main.
// A handler passes Build's type check with this same record, or with null, which skips the check.
MessageDescriptor g_OnApplicationFocusMessage(
    "OnApplicationFocus", kMessageForScripts, MessageParameterType(kBoolParameterID));
MessageDescriptor g_OnApplicationPauseMessage(
    "OnApplicationPause", kMessageForScripts, MessageParameterType(kBoolParameterID));
MessageDescriptor g_OnApplicationQuitMessage("OnApplicationQuit", kMessageForScripts, nullptr);
MessageDescriptor g_OnBecameInvisibleMessage("OnBecameInvisible", kMessageForScripts, nullptr);
MessageDescriptor g_OnBecameVisibleMessage("OnBecameVisible", kMessageForScripts, nullptr);
MessageDescriptor g_OnBeforeTransformParentChangedMessage(
    "OnBeforeTransformParentChanged", kMessageForScripts, nullptr);
MessageDescriptor g_OnCanvasGroupChangedMessage("OnCanvasGroupChanged", kMessageForScripts, nullptr);
MessageDescriptor g_OnCanvasHierarchyChangedMessage("OnCanvasHierarchyChanged", kMessageForScripts, nullptr);
// The options combine to 1 | 8 = 9: scripts may receive the message, and tracking numbers it ahead
// of the untracked ones so that its index can be a bit of the interest mask. Each further tracked
// message takes another of those leading indices.
MessageDescriptor g_OnCollisionEnter2DMessage(
    "OnCollisionEnter2D", kMessageForScripts | kMessageInterestTracked, MessageParameterType(kCollision2DParameterID));
MessageDescriptor g_OnCollisionExit2DMessage(
    "OnCollisionExit2D", kMessageForScripts | kMessageInterestTracked, MessageParameterType(kCollision2DParameterID));
MessageDescriptor g_OnCollisionStay2DMessage(
    "OnCollisionStay2D", kMessageForScripts | kMessageInterestTracked, MessageParameterType(kCollision2DParameterID));
// The parameter is an engine class, looked up by class id rather than by parameter id. Because
// Build compares records by pointer, a handler declared with a base or derived class of this one
// counts as a mismatch.
MessageDescriptor g_OnCompositeColliderAddedMessage(
    "OnCompositeColliderAdded", kMessageNoOptions, MessageParameterClass(kCompositeCollider2DClassID));
MessageDescriptor g_OnCompositeColliderRemovedMessage(
    "OnCompositeColliderRemoved", kMessageNoOptions, MessageParameterClass(kCompositeCollider2DClassID));
MessageDescriptor g_OnConnectedToServerMessage("OnConnectedToServer", kMessageForScripts, nullptr);
// The record comes from its own getter and its address is kept, so it has to live as long as the
// descriptor.
MessageDescriptor g_OnControllerColliderHitMessage(
    "OnControllerColliderHit", kMessageForScripts, &GetControllerColliderHitParameterType());
MessageDescriptor g_OnCullSceneChangedMessage("OnCullSceneChanged", kMessageNoOptions, nullptr);
MessageDescriptor g_OnDidAddComponentMessage(
    "OnDidAddComponent", kMessageNoOptions, MessageParameterClass(kComponentClassID));
MessageDescriptor g_OnDidDeleteMotionMessage("OnDidDeleteMotion", kMessageNoOptions, nullptr);
MessageDescriptor g_OnDidModifyAnimatorControllerMessage("OnDidModifyAnimatorController", kMessageNoOptions, nullptr);
MessageDescriptor g_OnDidModifyAvatarMessage("OnDidModifyAvatar", kMessageNoOptions, nullptr);
MessageDescriptor g_OnDidModifyMeshMessage("OnDidModifyMesh", kMessageNoOptions, nullptr);
MessageDescriptor g_OnDidModifyMeshBoundsMessage("OnDidModifyMeshBounds", kMessageNoOptions, nullptr);
MessageDescriptor g_OnDidModifyMeshDeleteMessage(
    "OnDidModifyMeshDelete", kMessageNoOptions, MessageParameterClass(kMeshClassID));
MessageDescriptor g_OnDidModifyMotionMessage("OnDidModifyMotion", kMessageNoOptions, nullptr);
MessageDescriptor g_OnDidModifyOverrideClipMessage("OnDidModifyOverrideClip", kMessageNoOptions, nullptr);
MessageDescriptor g_OnDidRemoveComponentMessage(
    "OnDidRemoveComponent", kMessageNoOptions, MessageParameterClass(kComponentClassID));
// The argument travels as a plain integer and the last string only names what it represents. Build
// checks the integer record alone, so a handler expecting an integer matches whatever the label
// says.
MessageDescriptor g_OnDisconnectedFromMasterServerMessage(
    "OnDisconnectedFromMasterServer", kMessageForScripts, MessageParameterType(kIntParameterID), "NetworkDisconnection");
MessageDescriptor g_OnDisconnectedFromServerMessage(
    "OnDisconnectedFromServer", kMessageForScripts, MessageParameterType(kIntParameterID), "NetworkDisconnection");
MessageDescriptor g_OnFailedToConnectMessage(
    "OnFailedToConnect", kMessageForScripts, MessageParameterType(kIntParameterID), "NetworkConnectionError");
MessageDescriptor g_OnFailedToConnectToMasterServerMessage(
    "OnFailedToConnectToMasterServer", kMessageForScripts, MessageParameterType(kIntParameterID), "NetworkConnectionError");
MessageDescriptor g_OnGridDimensionsChangedMessage("OnGridDimensionsChanged", kMessageNoOptions, nullptr);
MessageDescriptor g_OnJointBreak2DMessage("OnJointBreak2D", kMessageForScripts, MessageParameterClass(kJoint2DClassID));
MessageDescriptor g_OnLayersChangedMessage("OnLayersChanged", kMessageNoOptions, nullptr);
MessageDescriptor g_OnLevelWasLoadedMessage(
    "OnLevelWasLoaded", kMessageForScripts, MessageParameterType(kIntParameterID));
MessageDescriptor g_OnMasterServerEventMessage(
    "OnMasterServerEvent", kMessageForScripts, MessageParameterType(kIntParameterID), "MasterServerEvent");
MessageDescriptor g_OnMeshFilterChangedMessage("OnMeshFilterChanged", kMessageNoOptions, nullptr);
MessageDescriptor g_OnPlayerConnectedMessage(
    "OnPlayerConnected", kMessageForScripts, MessageParameterType(kIntParameterID), "NetworkPlayer");
MessageDescriptor g_OnPlayerDisconnectedMessage(
    "OnPlayerDisconnected", kMessageForScripts, MessageParameterType(kIntParameterID), "NetworkPlayer");
// The options combine to 1 | 4 = 5. Build tests only the script bit, so the enabled-only bit does
// not change which classes are marked as handling the message.
MessageDescriptor g_OnPostRenderMessage("OnPostRender", kMessageForScripts | kMessageForEnabledScriptsOnly, nullptr);
MessageDescriptor g_OnPreCullMessage("OnPreCull", kMessageForScripts | kMessageForEnabledScriptsOnly, nullptr);
MessageDescriptor g_OnPreRenderMessage("OnPreRender", kMessageForScripts | kMessageForEnabledScriptsOnly, nullptr);
MessageDescriptor g_OnRectTransformDimensionsChangeMessage(
    "OnRectTransformDimensionsChange", kMessageForScripts, nullptr);
MessageDescriptor g_OnRectTransformRemovedMessage("OnRectTransformRemoved", kMessageForScripts, nullptr);
MessageDescriptor g_OnServerInitializedMessage(
    "OnServerInitialized", kMessageForScripts, MessageParameterType(kIntParameterID), "NetworkPlayer");
MessageDescriptor g_OnSetPolygon2DMessage(
    "OnSetPolygon2D", kMessageNoOptions, MessageParameterType(kPolygon2DParameterID));
MessageDescriptor g_OnSpriteTilingPropertyChangeMessage(
    "OnSpriteTilingPropertyChange", kMessageNoOptions, &GetSpriteTilingParameterType());
MessageDescriptor g_OnTerrainChangedMessage(
    "OnTerrainChanged", kMessageForScripts, MessageParameterType(kIntParameterID), "TerrainChangedFlags");
MessageDescriptor g_OnTilemapChangedMessage("OnTilemapChanged", kMessageNoOptions, &GetTilemapChangeParameterType());
// Tracked but not for scripts (8 alone), so a generic script handler never earns a class this
// message's bit; it needs a handler registered on the class or an ancestor.
MessageDescriptor g_OnTransformChangedMessage(
    "OnTransformChanged", kMessageInterestTracked, MessageParameterType(kIntParameterID));
MessageDescriptor g_OnTransformChildrenChangedMessage("OnTransformChildrenChanged", kMessageForScripts, nullptr);
MessageDescriptor g_OnTransformParentChangedMessage("OnTransformParentChanged", kMessageForScripts, nullptr);
// The 2D trigger messages are not interest-tracked, unlike the 2D collision ones, so they are
// numbered after the tracked messages.
MessageDescriptor g_OnTriggerEnter2DMessage(
    "OnTriggerEnter2D", kMessageForScripts, MessageParameterClass(kCollider2DClassID));
MessageDescriptor g_OnTriggerExit2DMessage(
    "OnTriggerExit2D", kMessageForScripts, MessageParameterClass(kCollider2DClassID));
MessageDescriptor g_OnTriggerStay2DMessage(
    "OnTriggerStay2D", kMessageForScripts, MessageParameterClass(kCollider2DClassID));
// The options combine to 1 | 4 | 8 = 13, the only message here that sets all three.
MessageDescriptor g_OnWillRenderObjectMessage(
    "OnWillRenderObject", kMessageForScripts | kMessageForEnabledScriptsOnly | kMessageInterestTracked, nullptr);
// The registered name begins with "k" although the variable's does not, so a lookup by name has to
// use this exact spelling.
MessageDescriptor g_OnTilemapTileChangedMessage(
    "kOnTilemapTileChanged", kMessageNoOptions, &GetTilemapTileChangeParameterType());
MessageDescriptor g_OnTilemapTilePreChangeMessage(
    "kOnTilemapTilePreChange", kMessageNoOptions, &GetTilemapTileChangeParameterType());
