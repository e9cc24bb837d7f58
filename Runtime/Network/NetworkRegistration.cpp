/*
 * Enters the network manager, the network view and the master server interface into the class
 * table, the first two with class-wide set-up and clean-up functions.
 */
#include "Runtime/Network/NetworkRegistration.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"

void AttachNetworkClasses()
{
    AttachClass<NetworkManager>(&NetworkManager::InitializeClass, &NetworkManager::CleanupClass);
    AttachClass<NetworkView>(&NetworkView::InitializeClass, &NetworkView::CleanupClass);
    AttachClass<MasterServerInterface>();
}
