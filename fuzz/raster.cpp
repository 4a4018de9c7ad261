// Fuzzes every rasteriser entry point with random viewports, vertices (NaN,
// infinities, huge values), counts, flags, texture and map sizes. Every
// buffer is allocated at exactly its size, so AddressSanitizer catches any
// read or write outside the frame, the z-buffer, the textures and the maps;
// the read-only inputs are also checked to be unchanged. The same calls run
// once on the old rasteriser and on every code path the processor has, and
// every path must leave the same bytes in every target as the old one.
#include <cfenv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "raster/legacy/legacy.h"
#include "raster/raster.h"

namespace {

// Reads the fuzzer's bytes; past the end every read gives 0.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t U32()
    {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            v |= uint32_t{U8()} << (8 * k);
        }
        return v;
    }
    int32_t Int() { return static_cast<int32_t>(U32()); }
    // Mostly plausible coordinates, often the values that break arithmetic.
    float Float()
    {
        static const float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(),
                                         -std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(),
                                         0.0f,
                                         -0.0f,
                                         5.0f,
                                         4.9999995f,
                                         8.0f,
                                         1e30f,
                                         -1e30f,
                                         3e38f,
                                         -3e38f,
                                         1e-30f,
                                         10000.0f,
                                         -161.0f,
                                         159.0f,
                                         -120.0f,
                                         119.0f,
                                         2147483648.0f};
        const uint8_t mode = U8();
        switch (mode & 3) {
        case 0: {
            const uint32_t bits = U32();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        case 1:
            return kSpecial[U8() % (sizeof kSpecial / sizeof kSpecial[0])];
        case 2:
            return static_cast<float>(static_cast<int16_t>(U32())) / 16.0f;
        default:
            return static_cast<float>(static_cast<int8_t>(U8())) * 4.0f + 100.0f;
        }
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A heap block of exactly `count` elements, with a copy to check it stays unchanged.
template <class T>
struct Exact {
    explicit Exact(size_t count, Bytes& in) : n(count), data(new T[count]), copy(count)
    {
        for (size_t k = 0; k < n; ++k) {
            data[k] = static_cast<T>(in.U32());
        }
        if (n > 0) {
            std::memcpy(copy.data(), data.get(), n * sizeof(T));
        }
    }
    void CheckUnchanged() const
    {
        if (n > 0 && std::memcmp(copy.data(), data.get(), n * sizeof(T)) != 0) {
            std::abort();  // an input buffer was written
        }
    }
    size_t n;
    std::unique_ptr<T[]> data;
    std::vector<T> copy;
};

int32_t SmallSide(Bytes& in)
{
    static const int32_t kSides[] = {0, 1, 2, 3, 4, 8, 16, 64, 100, 128, 256, -4};
    return kSides[in.U8() % (sizeof kSides / sizeof kSides[0])];
}

// Everything one run of the calls wrote, in order.
struct written_t {
    std::vector<uint8_t> bytes;
    template <class T>
    void Add(const T* p, size_t count)
    {
        const auto* b = reinterpret_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + count * sizeof(T));
    }
};

// The calls the input describes, drawn with the current code path.
written_t Run(const uint8_t* data, size_t size)
{
    written_t out;
    Bytes in(data, size);

    // Viewport: a centred or an off-screen one of a small odd or even size.
    const int32_t vw = 1 + in.U8() % 96;
    const int32_t vh = 1 + in.U8() % 72;
    if (in.U8() & 1) {
        SetViewport(vw, vh);
    } else {
        SetViewport(vw, vh);
        SetOffscreenViewport(vw, vh);
    }
    if (in.U8() & 1) {
        SetFocal(in.Float());
    }
    const size_t pixels = static_cast<size_t>(vw) * vh;
    std::unique_ptr<uint32_t[]> frame(new uint32_t[pixels]());
    std::unique_ptr<uint16_t[]> zbuf(new uint16_t[pixels]());
    std::unique_ptr<uint16_t[]> depth_target(new uint16_t[pixels]());
    raster_zbuffer = zbuf.get();

    const int32_t tw = SmallSide(in), th = SmallSide(in);
    const int32_t mw = SmallSide(in), mh = SmallSide(in);
    const size_t tex_n = tw > 0 && th > 0 ? static_cast<size_t>(tw) * th : 0;
    const size_t map_n = mw > 0 && mh > 0 ? static_cast<size_t>(mw) * mh : 0;
    Exact<uint32_t> tex(tex_n, in);
    Exact<uint32_t> map32(map_n, in);
    Exact<uint8_t> map8(map_n, in);
    Exact<uint16_t> depth_map(map_n, in);
    std::unique_ptr<uint8_t[]> mask(new uint8_t[DEPTH_MAP_REACH]());
    zs_mask = (in.U8() & 1) ? mask.get() : nullptr;

    for (int call = 0; call < 8 && !in.empty(); ++call) {
        const uint8_t entry = in.U8();
        const int n = in.U8() % 56;  // up to beyond MAX_POLY_VERTS
        std::vector<camera_vertex_t> verts(static_cast<size_t>(n));
        std::vector<tex_pair_t> uv(verts.size()), uv2(verts.size());
        std::vector<screen_vertex_t> pts(verts.size());
        std::vector<float> light(verts.size());
        for (int k = 0; k < n; ++k) {
            verts[k] = {in.Float(), in.Float(), in.Float()};
            uv[k] = {in.Float(), in.Float()};
            uv2[k] = {in.Float(), in.Float()};
            pts[k] = {in.Float(), in.Float()};
            light[k] = in.Float();
        }
        const uint32_t flags = in.U32();
        switch (entry % 9) {
        case 0:
            ZoDrawFace(frame.get(), n, verts.data(), (flags & 1) ? nullptr : uv.data(), tex.data.get(), tw, th, flags);
            break;
        case 1:
            ZoDrawFace2(frame.get(), n, verts.data(), uv.data(), uv2.data(), tex.data.get(), tw, th,
                        (flags & 0xA0000) ? static_cast<const void*>(map32.data.get())
                                          : static_cast<const void*>(map8.data.get()),
                        mw, mh, flags);
            break;
        case 2:
            ZoDrawFaceShadowed(frame.get(), n, verts.data(), uv.data(), uv2.data(), tex.data.get(), tw, th,
                               depth_map.data.get(), mw, mh, light.data());
            break;
        case 3: {
            std::vector<screen_vertex_t> corners(verts.size());
            std::vector<float> corner_depth(verts.size());
            ZoDrawShadowDepth(depth_target.get(), n, verts.data(), corners.data(), corner_depth.data());
            out.Add(corners.data(), corners.size());
            out.Add(corner_depth.data(), corner_depth.size());
            break;
        }
        case 4:
            ZoDrawScreenPoly(frame.get(), n, pts.data(), uv.data(), tex.data.get(), tw, th);
            break;
        case 5: {
            // Into the texture itself, as the sun shadows do; windows from the data.
            std::unique_ptr<uint32_t[]> image(new uint32_t[tex_n > 0 ? tex_n : 1]());
            ZoDrawMaskPoly(n, pts.data(), image.get(), tex_n > 0 ? tw : 0, tex_n > 0 ? th : 0, in.Int() % 300,
                           in.Int() % 300, in.Int() % 300, in.Int() % 300);
            out.Add(image.get(), tex_n);
            break;
        }
        case 6:
            ZoDrawWire(frame.get(), n, verts.data());
            ZoGlowLine(in.Int(), in.Int(), in.Int(), in.Int());
            ZoGlowPixel(in.Int() % 128, in.Int() % 128);
            break;
        case 7:
            ZoClearZBuffer();
            break;
        default:
            ZoDrawFace(frame.get(), n, verts.data(), uv.data(), nullptr, 0, 0, flags | FACE_FOG);
            break;
        }
    }
    tex.CheckUnchanged();
    map32.CheckUnchanged();
    map8.CheckUnchanged();
    depth_map.CheckUnchanged();
    raster_zbuffer = nullptr;
    zs_mask = nullptr;
    out.Add(frame.get(), pixels);
    out.Add(zbuf.get(), pixels);
    out.Add(depth_target.get(), pixels);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::fesetround(FE_DOWNWARD);
    const raster_path_t best = CurrentRasterPath();
    written_t first;
    bool have_first = false;
    for (int k = 0; k < DRAW_PATHS; ++k) {
        if (!SetDrawPath(DrawPathAt(k))) {
            continue;
        }
        written_t w = Run(data, size);
        if (!have_first) {
            first = std::move(w);
            have_first = true;
        } else if (w.bytes != first.bytes) {
            std::abort();  // this path drew other bytes than the old rasteriser
        }
    }
    SetRasterPath(best);
    return 0;
}
