// Writers of small scene (.p3d), keyframe (.pkf) and BMP files for the engine
// tests, and a fixture that runs each test in its own temporary directory
// with the engine started.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine3d/scene.h"
#include "engine3d/textures.h"
#include "tests/portable.h"

namespace fx {

// Little-endian byte builder.
struct bytes_t {
    std::vector<uint8_t> b;
    bytes_t& u8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    bytes_t& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    bytes_t& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    bytes_t& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    bytes_t& f32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u32(u);
    }
    bytes_t& str(const char* s, std::size_t field)  // NUL-padded to field bytes
    {
        std::size_t n = std::strlen(s);
        for (std::size_t i = 0; i < field; i++) u8(i < n ? static_cast<uint8_t>(s[i]) : 0);
        return *this;
    }
    bytes_t& zeros(std::size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    bytes_t& append(const bytes_t& o)
    {
        b.insert(b.end(), o.b.begin(), o.b.end());
        return *this;
    }
};

// Header: "ZO3D", version, count, marker word, then zeros to 256 bytes.
inline bytes_t Header(uint32_t version, int32_t count, uint32_t marker = SCENE_MARKER, uint32_t reserved = 0)
{
    bytes_t h;
    h.str("ZO3D", 4).u32(version).i32(count).u32(marker);
    h.u32(reserved).u32(reserved).u32(reserved);
    h.zeros(SCENE_HEADER_SIZE - 28);
    return h;
}

struct face_spec_t {
    int32_t a, b, c;
    const char* tex = "";
    const char* map = "";
    uint32_t flags = 0;
    float u[3] = {0, 0, 0};
    float v[3] = {0, 0, 0};
};

// Version-2 MODEL payload: nverts, nfaces, positions, 70-byte faces.
inline bytes_t ModelPayload(const std::vector<float>& pos, const std::vector<face_spec_t>& faces)
{
    bytes_t p;
    p.i32(static_cast<int32_t>(pos.size() / 3)).i32(static_cast<int32_t>(faces.size()));
    for (float f : pos) p.f32(f);
    for (const face_spec_t& f : faces) {
        p.i32(f.a).i32(f.b).i32(f.c);
        for (float u : f.u) p.f32(u);
        for (float v : f.v) p.f32(v);
        p.str(f.tex, 15).str(f.map, 15).u32(f.flags);
    }
    return p;
}

// Version-2 object: kind, keys, parent, 24 reserved bytes, the track
// (6 channels then durations, keys floats each) and the payload.
inline bytes_t Object(int32_t kind, uint32_t parent, const bytes_t& payload,
                      const std::vector<std::vector<float>>& track = {})
{
    bytes_t o;
    int32_t keys = track.empty() ? 0 : static_cast<int32_t>(track[0].size());
    o.i32(kind).i32(keys).u32(parent).zeros(24);
    for (const auto& ch : track)
        for (float f : ch) o.f32(f);
    return o.append(payload);
}

// A flat square of two faces in the z = 0 plane, side s, centred.
inline std::vector<float> Square(float s)
{
    float h = s / 2;
    return {-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0};
}

// "ZOK2" or "ZOKF" keyframe file.
struct path_spec_t {
    std::vector<float> x, y, z, dur;
    std::vector<float> tx, ty, tz, roll, tdur;
};
inline bytes_t Keyframes(const path_spec_t& p, bool with_roll = true)
{
    bytes_t k;
    k.str(with_roll ? "ZOK2" : "ZOKF", 4).i32(static_cast<int32_t>(p.x.size()));
    for (auto* v : {&p.x, &p.y, &p.z, &p.dur})
        for (float f : *v) k.f32(f);
    k.i32(static_cast<int32_t>(p.tx.size()));
    for (auto* v : {&p.tx, &p.ty, &p.tz})
        for (float f : *v) k.f32(f);
    if (with_roll)
        for (float f : p.roll) k.f32(f);
    for (float f : p.tdur) k.f32(f);
    return k;
}

// 24-bit bottom-up BMP of w x h pixels from a top-down 0x00RRGGBB array.
inline bytes_t Bmp24(int w, int h, const std::vector<uint32_t>& px)
{
    int row = (w * 3 + 3) & ~3;
    bytes_t b;
    b.str("BM", 2).u32(54 + row * h).u32(0).u32(54);
    b.u32(40).i32(w).i32(h).u16(1).u16(24).u32(0).u32(row * h).u32(2835).u32(2835).u32(0).u32(0);
    for (int y = h - 1; y >= 0; y--) {
        for (int x = 0; x < w; x++) {
            uint32_t p = px[y * w + x];
            b.u8(p & 0xFF).u8((p >> 8) & 0xFF).u8((p >> 16) & 0xFF);
        }
        b.zeros(row - w * 3);
    }
    return b;
}

// 8-bit BMP (grey palette) from top-down indices.
inline bytes_t Bmp8(int w, int h, const std::vector<uint8_t>& px)
{
    int row = (w + 3) & ~3;
    bytes_t b;
    b.str("BM", 2).u32(54 + 1024 + row * h).u32(0).u32(54 + 1024);
    b.u32(40).i32(w).i32(h).u16(1).u16(8).u32(0).u32(row * h).u32(2835).u32(2835).u32(256).u32(0);
    for (int i = 0; i < 256; i++) b.u8(i).u8(i).u8(i).u8(0);
    for (int y = h - 1; y >= 0; y--) {
        for (int x = 0; x < w; x++) b.u8(px[y * w + x]);
        b.zeros(row - w);
    }
    return b;
}

inline void WriteFile(const std::string& name, const bytes_t& b)
{
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.b.data()), static_cast<std::streamsize>(b.b.size()));
}

inline void WriteSolidBmp(const std::string& name, int w, int h, uint32_t colour)
{
    WriteFile(name, Bmp24(w, h, std::vector<uint32_t>(static_cast<std::size_t>(w) * h, colour)));
}

// Runs the test in a fresh temporary directory (loose files there win over
// any archive) with the engine started at 640 x 480.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        old_ = std::filesystem::current_path();
        char tmpl[] = "/tmp/engine3d-test-XXXXXX";
        dir_ = mkdtemp(tmpl);
        std::filesystem::current_path(dir_);
        // The engine needs the lens flare sprite to start.
        WriteSolidBmp("lens.bmp", 16, 16, 0x402010);
        BeforeInit();
        ASSERT_EQ(InitEngine(640, 480), 1);
        std::memset(&scene, 0, sizeof scene);
    }
    void TearDown() override
    {
        FreeScene(&scene);
        testing::internal::CaptureStdout();
        FreeEngine();
        testing::internal::GetCapturedStdout();
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    virtual void BeforeInit() {}

    // Loads scene bytes, capturing what the loader prints into `out`.
    int Load(const bytes_t& file)
    {
        testing::internal::CaptureStdout();
        int r = LoadSceneFromMemory(&scene, file.b);
        out = testing::internal::GetCapturedStdout();
        return r;
    }

    // The frame the tests render into, at the size the engine was started with.
    static constexpr int FRAME_W = 640, FRAME_H = 480;
    std::vector<uint32_t> frame = std::vector<uint32_t>(FRAME_W * FRAME_H, 0);
    uint32_t At(int x, int y) const { return frame[y * FRAME_W + x] & 0xFFFFFF; }
    bool Blank() const
    {
        for (uint32_t p : frame)
            if (p & 0xFFFFFF) return false;
        return true;
    }

    zo3d_t scene;
    std::string out;

private:
    std::filesystem::path old_;
    std::string dir_;
};

}  // namespace fx
