#pragma once
// What a description may name: every class the builder can make with its
// class ID, and a class's stored fields with their types and the values an
// object of the class starts with, which the builder writes for every field
// a description leaves out.

#include <string>

std::string ListClasses();

// False, with nothing listed, for a class the builder cannot make.
bool ListClassFields(const std::string& className, std::string& listing);
