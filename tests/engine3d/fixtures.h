// Writers of small scene (.p3d), keyframe (.pkf) and BMP files for the engine
// tests, and a fixture that runs each test in its own temporary directory
// with the engine started.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/scene.h"
#include "engine3d/textures.h"
#include "tests/support/builders.h"
#include "tests/support/scene_files.h"
#include "tests/support/temp_folder.h"

namespace fx {

// Little-endian byte builder.
using bytes_t = support::byte_writer_t;

// The scene and keyframe writers (tests/support/scene_files.h) by the names
// the engine tests use.
inline bytes_t Header(uint32_t version, int32_t count, uint32_t marker = SCENE_MARKER, uint32_t reserved = 0)
{
    return support::SceneHeader(version, count, marker, reserved);
}
using face_spec_t = support::scene_face_t;
using path_spec_t = support::camera_path_t;
using support::ModelPayload;
inline bytes_t Object(int32_t kind, uint32_t parent, const bytes_t& payload,
                      const std::vector<std::vector<float>>& track = {})
{
    return support::SceneObject(kind, parent, payload, track);
}
inline bytes_t Keyframes(const path_spec_t& p, bool with_roll = true) { return support::KeyframeFile(p, with_roll); }

// A flat square of two faces in the z = 0 plane, side s, centred.
inline std::vector<float> Square(float s)
{
    float h = s / 2;
    return {-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0};
}

// 24-bit bottom-up BMP of w x h pixels from a top-down 0x00RRGGBB array.
inline bytes_t Bmp24(int w, int h, const std::vector<uint32_t>& px)
{
    return {support::Bmp24(w, h, [&](int x, int y) { return px[std::size_t(y) * w + x]; })};
}

// 8-bit BMP (grey palette) from top-down indices.
inline bytes_t Bmp8(int w, int h, const std::vector<uint8_t>& px)
{
    return {support::Bmp8(w, h, [&](int x, int y) { return px[std::size_t(y) * w + x]; })};
}

inline void WriteFile(const std::string& name, const bytes_t& b) { support::WriteFile(name, b.b); }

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
        ASSERT_TRUE(dir_.made());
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
    support::temp_folder_t dir_{"engine3d-test", true};
};

}  // namespace fx
