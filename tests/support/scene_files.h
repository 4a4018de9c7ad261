// Scene (.p3d) and keyframe (.pkf) files written from a known construction,
// for the engine's tests, the tool tests and the benchmarks.
#pragma once
#include <cstdint>
#include <vector>

#include "engine3d/scene.h"
#include "tests/support/builders.h"

namespace support {

// Header: "ZO3D", version, object count, marker word, three reserved words,
// then zeros to SCENE_HEADER_SIZE bytes.
byte_writer_t SceneHeader(uint32_t version, int32_t count, uint32_t marker = SCENE_MARKER, uint32_t reserved = 0);

// One face of a version-2 model: its corners, texture and map names, flags
// and texture coordinates.
struct scene_face_t {
    int32_t a, b, c;
    const char* tex = "";
    const char* map = "";
    uint32_t flags = 0;
    float u[3] = {0, 0, 0};
    float v[3] = {0, 0, 0};
};

// Version-2 MODEL payload: nverts, nfaces, positions (x, y, z each), 70-byte faces.
byte_writer_t ModelPayload(const std::vector<float>& pos, const std::vector<scene_face_t>& faces);

// Version-2 object: kind, keys, parent, 24 reserved bytes, the track (the 6
// channels then the durations, keys floats each) and the payload.
byte_writer_t SceneObject(int32_t kind, uint32_t parent, const byte_writer_t& payload,
                          const std::vector<std::vector<float>>& track = {});

// A camera path: camera keys x, y, z, dur; target keys tx, ty, tz, roll, tdur.
struct camera_path_t {
    std::vector<float> x, y, z, dur;
    std::vector<float> tx, ty, tz, roll, tdur;
};

// A "ZOK2" keyframe file, or "ZOKF" (no roll) without `with_roll`.
byte_writer_t KeyframeFile(const camera_path_t& p, bool with_roll = true);

}  // namespace support
