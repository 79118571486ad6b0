#pragma once
// The engine's messages other than the optional modules' script messages (ModuleMessages.h):
// those of the object model, rendering, UI, 2D physics, tilemaps, terrain, animation assets and
// the legacy networking. Each is declared once, here below all of its senders, so that the
// message exists whether or not its sending module is in the build.
#include "Runtime/Objects/Messages/MessageDescriptor.h"

/// "ForceRecreateCollider"
extern MessageDescriptor g_ForceRecreateColliderMessage;
/// "OnApplicationFocus"
extern MessageDescriptor g_OnApplicationFocusMessage;
/// "OnApplicationPause"
extern MessageDescriptor g_OnApplicationPauseMessage;
/// "OnApplicationQuit"
extern MessageDescriptor g_OnApplicationQuitMessage;
/// "OnBecameInvisible"
extern MessageDescriptor g_OnBecameInvisibleMessage;
/// "OnBecameVisible"
extern MessageDescriptor g_OnBecameVisibleMessage;
/// "OnBeforeTransformParentChanged"
extern MessageDescriptor g_OnBeforeTransformParentChangedMessage;
/// "OnCanvasGroupChanged"
extern MessageDescriptor g_OnCanvasGroupChangedMessage;
/// "OnCanvasHierarchyChanged"
extern MessageDescriptor g_OnCanvasHierarchyChangedMessage;
/// "OnCollisionEnter2D"
extern MessageDescriptor g_OnCollisionEnter2DMessage;
/// "OnCollisionExit2D"
extern MessageDescriptor g_OnCollisionExit2DMessage;
/// "OnCollisionStay2D"
extern MessageDescriptor g_OnCollisionStay2DMessage;
/// "OnCompositeColliderAdded"
extern MessageDescriptor g_OnCompositeColliderAddedMessage;
/// "OnCompositeColliderRemoved"
extern MessageDescriptor g_OnCompositeColliderRemovedMessage;
/// "OnConnectedToServer"
extern MessageDescriptor g_OnConnectedToServerMessage;
/// "OnControllerColliderHit"
extern MessageDescriptor g_OnControllerColliderHitMessage;
/// "OnCullSceneChanged"
extern MessageDescriptor g_OnCullSceneChangedMessage;
/// "OnDidAddComponent"
extern MessageDescriptor g_OnDidAddComponentMessage;
/// "OnDidDeleteMotion"
extern MessageDescriptor g_OnDidDeleteMotionMessage;
/// "OnDidModifyAnimatorController"
extern MessageDescriptor g_OnDidModifyAnimatorControllerMessage;
/// "OnDidModifyAvatar"
extern MessageDescriptor g_OnDidModifyAvatarMessage;
/// "OnDidModifyMesh"
extern MessageDescriptor g_OnDidModifyMeshMessage;
/// "OnDidModifyMeshBounds"
extern MessageDescriptor g_OnDidModifyMeshBoundsMessage;
/// "OnDidModifyMeshDelete"
extern MessageDescriptor g_OnDidModifyMeshDeleteMessage;
/// "OnDidModifyMotion"
extern MessageDescriptor g_OnDidModifyMotionMessage;
/// "OnDidModifyOverrideClip"
extern MessageDescriptor g_OnDidModifyOverrideClipMessage;
/// "OnDidRemoveComponent"
extern MessageDescriptor g_OnDidRemoveComponentMessage;
/// "OnDisconnectedFromMasterServer"
extern MessageDescriptor g_OnDisconnectedFromMasterServerMessage;
/// "OnDisconnectedFromServer"
extern MessageDescriptor g_OnDisconnectedFromServerMessage;
/// "OnFailedToConnect"
extern MessageDescriptor g_OnFailedToConnectMessage;
/// "OnFailedToConnectToMasterServer"
extern MessageDescriptor g_OnFailedToConnectToMasterServerMessage;
/// "OnGridDimensionsChanged"
extern MessageDescriptor g_OnGridDimensionsChangedMessage;
/// "OnJointBreak2D"
extern MessageDescriptor g_OnJointBreak2DMessage;
/// "OnLayersChanged"
extern MessageDescriptor g_OnLayersChangedMessage;
/// "OnLevelWasLoaded"
extern MessageDescriptor g_OnLevelWasLoadedMessage;
/// "OnMasterServerEvent"
extern MessageDescriptor g_OnMasterServerEventMessage;
/// "OnMeshFilterChanged"
extern MessageDescriptor g_OnMeshFilterChangedMessage;
/// "OnPlayerConnected"
extern MessageDescriptor g_OnPlayerConnectedMessage;
/// "OnPlayerDisconnected"
extern MessageDescriptor g_OnPlayerDisconnectedMessage;
/// "OnPostRender"
extern MessageDescriptor g_OnPostRenderMessage;
/// "OnPreCull"
extern MessageDescriptor g_OnPreCullMessage;
/// "OnPreRender"
extern MessageDescriptor g_OnPreRenderMessage;
/// "OnRectTransformDimensionsChange"
extern MessageDescriptor g_OnRectTransformDimensionsChangeMessage;
/// "OnRectTransformRemoved"
extern MessageDescriptor g_OnRectTransformRemovedMessage;
/// "OnServerInitialized"
extern MessageDescriptor g_OnServerInitializedMessage;
/// "OnSetPolygon2D"
extern MessageDescriptor g_OnSetPolygon2DMessage;
/// "OnSpriteTilingPropertyChange"
extern MessageDescriptor g_OnSpriteTilingPropertyChangeMessage;
/// "OnTerrainChanged"
extern MessageDescriptor g_OnTerrainChangedMessage;
/// "OnTilemapChanged"
extern MessageDescriptor g_OnTilemapChangedMessage;
/// "OnTransformChanged"
extern MessageDescriptor g_OnTransformChangedMessage;
/// "OnTransformChildrenChanged"
extern MessageDescriptor g_OnTransformChildrenChangedMessage;
/// "OnTransformParentChanged"
extern MessageDescriptor g_OnTransformParentChangedMessage;
/// "OnTriggerEnter2D"
extern MessageDescriptor g_OnTriggerEnter2DMessage;
/// "OnTriggerExit2D"
extern MessageDescriptor g_OnTriggerExit2DMessage;
/// "OnTriggerStay2D"
extern MessageDescriptor g_OnTriggerStay2DMessage;
/// "OnWillRenderObject"
extern MessageDescriptor g_OnWillRenderObjectMessage;
/// "kOnTilemapTileChanged"
extern MessageDescriptor g_OnTilemapTileChangedMessage;
/// "kOnTilemapTilePreChange"
extern MessageDescriptor g_OnTilemapTilePreChangeMessage;
