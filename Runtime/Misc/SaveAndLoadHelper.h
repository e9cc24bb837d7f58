#pragma once
// Loading the game's global managers from "mainData" into the manager table:
// the manager of slot k is the file's object of local ID k + 1. The loaders
// answer an error text, empty on success.

#include <string>
#include <vector>

// The five managers that start-up needs before graphics exist, in the order
// player settings, input manager, build settings, render manager, quality
// settings; stops at the first one missing or of the wrong class.
std::string PlayerLoadSettingsManagers(const std::string& path);
// Every global slot: a stored global manager is loaded, one that the file
// lacks is created; then the table is verified.
std::string PlayerLoadGlobalManagers(const std::string& path);
// Fills every slot from the loaded managers and describes what is missing or
// more than once among the global ones.
std::string VerifyManagerTable();
// Fills every slot from the loaded managers, creating the missing ones; the
// listed objects are only checked to be managers.
void FillManagerTable(const std::vector<int>& managerInstanceIDs);

// Whether this build can make the slot's manager. Slots of subsystems that
// are not built stay empty and are not missed.
bool IsManagerSlotBuilt(int slot);
