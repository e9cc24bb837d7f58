#pragma once
// A new temporary folder with the player in it, hard-linked where the file
// system allows, else copied: the player takes the folder it lies in for its
// application bundle, so each run gets a bundle of its own.

#include <filesystem>

std::filesystem::path MakePlayerFolder(const std::filesystem::path& player);
