#pragma once
// Builds the serialized files of a game folder from a description (its
// format is in README.md beside this file): objects are made through the
// class registry, their fields set by serialized name along their generated
// type trees, and the files written through the engine's stream writer.
// The builder's object classes must be registered first
// (RegisterGameBuilderClasses), and no persistent manager may exist while
// it runs, since it converts references itself.

#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

class Object;

// Writes every file of the description below the output folder, creating
// folders as needed. False, with a report, when the description cannot be
// carried out. Script components get their values last: `bindScripts`, when
// given, runs before them, once every other object has its values, so that
// their scripts' fields can be set; it gives the instance IDs of the script
// assets whose class is missing. The description's "scripts" section is
// for the caller, which starts the script runtime.
// A game whose player settings give no product name takes `gameName`,
// when given.
bool BuildGameFolder(const nlohmann::json& description, const std::string& outputFolder,
                     const std::function<std::set<int>()>& bindScripts = {},
                     const std::string& gameName = "");

// An object of the class with the values its class resets it to, standing
// for a stored object.
Object* CreateDefaultObject(int classID, int instanceID);

// Reads a description file; false, with a report, when it is not readable
// JSON.
bool ReadGameDescription(const char* path, nlohmann::json& description);
