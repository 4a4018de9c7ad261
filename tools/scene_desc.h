// Scene descriptions: the text format in which outros are written, turned
// into version-2 scene files (".p3d") and "ZOK2" keyframe files (".pkf").
// The format is documented in docs/scene-format.md.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct desc_key_t {
    float dur = 0;        // time from the previous key (scene time units); ignored on the first
    float value[6] = {};  // x, y, z, angles a, b, c (radians)
};

struct desc_face_t {
    int32_t vtx[3];
    float u[3], v[3];  // u along the texture's rows, v along its columns, in texels
    std::string texname, mapname;
    uint32_t flags = 0;
};

struct desc_object_t {
    int line = 0;  // line of the description where it starts
    std::string name;
    int32_t kind = 0;    // object kind as the scene file numbers them
    std::string parent;  // name of the parent object, empty = root
    std::vector<desc_key_t> keys;
    // MODEL
    std::vector<float> pos;  // 3 floats a vertex
    std::vector<desc_face_t> faces;
    // SUN, SHADOW, ZSHADOW, PARTICLE
    float at[3] = {};   // pos / origin
    float dir[3] = {};  // PARTICLE dir, ZSHADOW angles
    int32_t lightkind = 1, strength = 100;
    int32_t particle_kind = 0, count = 0;
    int32_t mode = 0;                   // SHADOW
    float scale = 1, zoom = 1;          // SHADOW scale, ZSHADOW zoom
    std::string target, shadow, model;  // SHADOW / SHADOW LINK / BUMP links by name
};

struct desc_camera_key_t {
    float dur = 0;
    float x = 0, y = 0, z = 0;
    float roll = 0;  // target keys only
};

struct scene_desc_t {
    std::vector<desc_object_t> objects;
    std::vector<desc_camera_key_t> camera, target;
    std::vector<std::string> warnings;  // "line N: ..." for what builds but will not look right
};

// Parses a description. `base_dir` is where "obj" meshes are looked up.
// Returns true, or false with `error` holding "line N: reason".
bool ParseSceneDesc(std::string_view text, const std::string& base_dir, scene_desc_t& out, std::string& error);

// The checks the engine makes when it loads a scene, on the description:
// object and key counts, vertex counts and indices, name lengths, links by
// name and kind, parents without cycles. False with "line N: reason".
bool ValidateSceneDesc(const scene_desc_t& desc, std::string& error);

// File images. The description must have passed ValidateSceneDesc.
std::vector<uint8_t> WriteSceneFile(const scene_desc_t& desc);
std::vector<uint8_t> WriteKeyframeFile(const scene_desc_t& desc);
