/*
 * Builds scene and keyframe files in memory by chained little-endian writes. A scene is a header,
 * then objects that each wrap a payload, joined by the caller. Counts are taken from the vectors
 * passed in, so vectors that share a count must be equally long.
 */
#include "tests/support/scene_files.h"

namespace support {

byte_writer_t SceneHeader(uint32_t version, int32_t count, uint32_t marker, uint32_t reserved)
{
    byte_writer_t h;
    h.str("ZO3D", 4).u32(version).i32(count).u32(marker);
    h.u32(reserved).u32(reserved).u32(reserved);
    // The fields above take 28 bytes: the 4-byte tag and six 4-byte words.
    return h.zeros(SCENE_HEADER_SIZE - 28);
}

byte_writer_t ModelPayload(const std::vector<float>& pos, const std::vector<scene_face_t>& faces)
{
    byte_writer_t p;
    // Three floats make a vertex, so 12 floats count as 4; `pos` must hold a multiple of 3.
    p.i32(static_cast<int32_t>(pos.size() / 3)).i32(static_cast<int32_t>(faces.size()));
    for (float f : pos) p.f32(f);
    for (const scene_face_t& f : faces) {
        p.i32(f.a).i32(f.b).i32(f.c);
        for (float u : f.u) p.f32(u);
        for (float v : f.v) p.f32(v);
        // Corners and coordinates (36 bytes), two 15-byte names and the flags make 70.
        p.str(f.tex, 15).str(f.map, 15).u32(f.flags);
    }
    return p;
}

byte_writer_t SceneObject(int32_t kind, uint32_t parent, const byte_writer_t& payload,
                          const std::vector<std::vector<float>>& track)
{
    byte_writer_t o;
    // The first channel sets the key count for the whole track.
    const int32_t keys = track.empty() ? 0 : static_cast<int32_t>(track[0].size());
    o.i32(kind).i32(keys).u32(parent).zeros(24);
    for (const auto& channel : track)
        for (float f : channel) o.f32(f);
    return o.append(payload);
}

byte_writer_t KeyframeFile(const camera_path_t& p, bool with_roll)
{
    byte_writer_t k;
    k.str(with_roll ? "ZOK2" : "ZOKF", 4).i32(static_cast<int32_t>(p.x.size()));
    for (auto* v : {&p.x, &p.y, &p.z, &p.dur})
        for (float f : *v) k.f32(f);
    k.i32(static_cast<int32_t>(p.tx.size()));
    for (auto* v : {&p.tx, &p.ty, &p.tz})
        for (float f : *v) k.f32(f);
    // Roll lies between the target positions and their durations; without it `tdur` follows `tz`
    // directly.
    if (with_roll)
        for (float f : p.roll) k.f32(f);
    for (float f : p.tdur) k.f32(f);
    return k;
}

}  // namespace support
