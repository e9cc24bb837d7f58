/*
 * Defines the engine's built-in messages as global objects whose constructors put them on the
 * shared registration list during static set-up. Each gives a name, option bits, the kind of
 * argument and, for some integer arguments, the type that scripts see. The messageID stays -1
 * here, so the objects must outlive the registration and be numbered before code relies on that
 * number. A name defined again elsewhere has to repeat the same options and argument, or
 * collecting the definitions logs a conflict.
 */
#include "Runtime/BaseClasses/MessageIdentifiers.h"

namespace
{
// Class IDs of the engine classes that some messages carry.
const int kGameObjectClassID = 1;
// These are set from constants at compile time, so they already hold their values when the
// constructors below read them.
const int kComponentClassID = 2;
const int kColliderClassID = 56;

// 1 | 4 = 5: both bits are set, and the notification bit (2) stays clear.
const int kScriptMethodsEnabledOnly = kMsgScriptMethods | kMsgEnabledScriptsOnly;
} // namespace

MessageIdentifier kLayersChanged("OnLayersChanged");
// The one definition here with the notification bit: CollectMessageIdentifiersByName(true) takes
// it and passes over the others in this file.
MessageIdentifier kDestroyedComponent("OnDestroyedComponent", kMsgNotificationReceivers);
// The 0 for options has to be written out, because the argument's class is the third parameter;
// without it the class ID 2 would be read as option bits.
MessageIdentifier kDidAddComponent("OnDidAddComponent", 0, kComponentClassID);
MessageIdentifier kDidRemoveComponent("OnDidRemoveComponent", 0, kComponentClassID);
MessageIdentifier kPreCull("OnPreCull", kScriptMethodsEnabledOnly);
MessageIdentifier kPostRender("OnPostRender", kScriptMethodsEnabledOnly);
MessageIdentifier kPreRender("OnPreRender", kScriptMethodsEnabledOnly);
MessageIdentifier kBecameVisible("OnBecameVisible", kMsgScriptMethods);
MessageIdentifier kBecameInvisible("OnBecameInvisible", kMsgScriptMethods);
MessageIdentifier kWillRenderObject("OnWillRenderObject", kScriptMethodsEnabledOnly);
MessageIdentifier kControllerColliderHit("OnControllerColliderHit", kMsgScriptMethods, kMsgParamScriptObject);
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider");
MessageIdentifier kTriggerEnter("OnTriggerEnter", kMsgScriptMethods, kColliderClassID);
MessageIdentifier kTriggerExit("OnTriggerExit", kMsgScriptMethods, kColliderClassID);
MessageIdentifier kTriggerStay("OnTriggerStay", kMsgScriptMethods, kColliderClassID);
// Carries a collision (100004) where the trigger messages carry a collider by its class ID, 56, so
// the two families are not interchangeable for a receiver.
MessageIdentifier kCollisionEnter("OnCollisionEnter", kMsgScriptMethods, kMsgParamCollision);
MessageIdentifier kCollisionExit("OnCollisionExit", kMsgScriptMethods, kMsgParamCollision);
MessageIdentifier kCollisionStay("OnCollisionStay", kMsgScriptMethods, kMsgParamCollision);
MessageIdentifier kJointBreak("OnJointBreak", kMsgScriptMethods, kMsgParamFloat);
MessageIdentifier kDidModifyMeshValidity("OnDidModifyMeshValidity");
MessageIdentifier kDidModifyMeshDelete("OnDidModifyMeshDelete");
MessageIdentifier kDidModifyMeshBounds("OnDidModifyMeshBounds");
MessageIdentifier kDidModifyMesh("OnDidModifyMesh");
MessageIdentifier kParticleCollision("OnParticleCollision", kMsgScriptMethods, kGameObjectClassID);
MessageIdentifier kTransformChanged("OnTransformChanged", 0, kMsgParamInt);
MessageIdentifier kLevelWasLoaded("OnLevelWasLoaded", kMsgScriptMethods, kMsgParamInt);
MessageIdentifier kApplicationPause("OnApplicationPause", kMsgScriptMethods, kMsgParamBool);
MessageIdentifier kApplicationFocus("OnApplicationFocus", kMsgScriptMethods, kMsgParamBool);
MessageIdentifier kApplicationQuit("OnApplicationQuit", kMsgScriptMethods);
MessageIdentifier kShiftLightmapIndex("ShiftLightmapIndex", kMsgScriptMethods, kMsgParamInt);
// The argument is an integer that is presented to scripts as the named type. Definitions of one
// name are compared by the text of this string, not by its address.
MessageIdentifier kServerInitialized("OnServerInitialized", kMsgScriptMethods, kMsgParamInt, "NetworkPlayer");
MessageIdentifier kPlayerConnected("OnPlayerConnected", kMsgScriptMethods, kMsgParamInt, "NetworkPlayer");
MessageIdentifier kConnectedToServer("OnConnectedToServer", kMsgScriptMethods);
MessageIdentifier kPlayerDisconnected("OnPlayerDisconnected", kMsgScriptMethods, kMsgParamInt,
                                      "NetworkPlayer");
MessageIdentifier kDisconnectedFromServer("OnDisconnectedFromServer", kMsgScriptMethods, kMsgParamInt,
                                          "NetworkDisconnection");
MessageIdentifier kFailedToConnect("OnFailedToConnect", kMsgScriptMethods, kMsgParamInt,
                                   "NetworkConnectionError");
MessageIdentifier kFailedToConnectToMasterServer("OnFailedToConnectToMasterServer", kMsgScriptMethods,
                                                 kMsgParamInt, "NetworkConnectionError");
MessageIdentifier kDisconnectedFromMasterServer("OnDisconnectedFromMasterServer", kMsgScriptMethods,
                                                kMsgParamInt, "NetworkDisconnection");
MessageIdentifier kMasterServerEvent("OnMasterServerEvent", kMsgScriptMethods, kMsgParamInt,
                                     "MasterServerEvent");
MessageIdentifier kTerrainChanged("OnTerrainChanged", kMsgScriptMethods, kMsgParamInt, "TerrainChangedFlags");
MessageIdentifier kSetLightmapIndex("SetLightmapIndex", kMsgScriptMethods, kMsgParamInt);
