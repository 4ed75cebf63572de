// Names in a folder of the PC, apart from the FAT library's code (both have a type named DIR).
#pragma once
#include <string>
#include <vector>

// The names in dir, sorted, without "." and "..". False (errno set) when it cannot be read.
bool host_folder_names(const char *dir, std::vector<std::string> *names);
