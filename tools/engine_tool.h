// Shared pieces of the 3D engine's vusk-tool commands (scene, camera, outro).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Reads a file from disk whole. 0 when it cannot be read.
int ReadWholeFile(const char* path, std::vector<uint8_t>* out);

// Parses "T[,T...]" into times and their texts as given. 0 on a bad list.
int ParseTimes(const char* list, std::vector<float>* times, std::vector<std::string>* texts);

// Face flag names of a flags word joined by '|' ("-" for none).
std::string FaceFlagNames(uint32_t flags);

// The directory part of a path ("." when there is none).
std::string DirectoryOf(const std::string& path);
