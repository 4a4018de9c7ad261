// Shared pieces of the 3D engine's vusk-tool commands (scene, camera, outro).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Parses "T[,T...]" into times and their texts as given. 0 on a bad list
// (a time that is not a finite number of at least 0).
int ParseTimes(const char* list, std::vector<float>* times, std::vector<std::string>* texts);

// Face flag names of a flags word joined by '|' ("-" for none).
std::string FaceFlagNames(uint32_t flags);

// The directory part of a path ("." when there is none).
std::string DirectoryOf(const std::string& path);

// Takes what the engine writes to standard output (its "- ..." diagnostics)
// while the object lives, so that a tool can put it into its own message.
struct stdout_capture_t {
    stdout_capture_t();
    ~stdout_capture_t();
    // What was written so far, line breaks as blanks; ends the capture.
    std::string End();

private:
    void* tmp_ = nullptr;
    int saved_ = -1;
};
