#pragma once
// What a level load does to the running scene, on the main thread, once the
// loading thread has read the new level: closing the old scene, keeping the
// objects marked to survive, replacing the level managers, waking the new
// objects and telling the scripts. Also the destruction of every object at
// shut-down.

#include <string>
#include <vector>

class Object;

// The hide flag that keeps an object through scene clean-up and the
// unused-asset pass.
constexpr int kHideFlagKeepLoaded = 4;
bool CarriesKeepFlag(const Object& object);

// Appends the loaded objects that belong to the scene: editor extensions
// that no file stores, not kept and not managers.
void CollectSceneObjects(std::vector<int>& instanceIDs);
// Destroys the scene objects and the level managers.
void CloseScene();

// The player's quality settings apply again at the end of every level
// switch and of the first level, without changes that need a new context.
using ApplyQualityAfterLoad = void (*)();
void SetApplyQualityAfterLoad(ApplyQualityAfterLoad apply);

void LoadLevelSwitch(int index, const std::string& path, const std::vector<int>& managers);
void LoadLevelAdditiveFinish(const std::string& path, const std::vector<int>& loadedObjects);
// The level stored in "mainData".
void LoadFirstLevelFinish(const std::vector<int>& managers);

// Shut-down: frees every object, game objects first and the manager of slot
// 0 last.
void DestroyAllObjects();

// A full collection of the script runtime, when it runs.
void CollectAllManagedGarbage();
