#include "tools/scene_desc.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <sstream>

#include "engine3d/scene.h"
#include "data/bytes.h"
#include "tools/noise.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The angle functions in double, rounded once to float: the float versions of
// the systems' maths libraries differ in the last bit (glibc against
// mingw-w64), and one description must give one scene file everywhere.
float Sin(float a) { return float(std::sin(double(a))); }
float Cos(float a) { return float(std::cos(double(a))); }
float Atan2(float y, float x) { return float(std::atan2(double(y), double(x))); }
float Acos(float a) { return float(std::acos(double(a))); }
constexpr float kDeg = kPi / 180.0f;
constexpr size_t kNameField = 15;  // texname and mapname bytes in the file, with the terminating zero

struct flag_name_t {
    const char* name;
    uint32_t bit;
};

constexpr flag_name_t kFlagNames[] = {
    {"skip", FACE_SKIP},
    {"envmap", FACE_ENVMAP},
    {"blend", FACE_BLEND},
    {"shadowed", FACE_SHADOWED},
    {"caster", FACE_CASTER},
    {"mirror", FACE_MIRROR},
    {"screenenv", FACE_SCREENENV},
    {"twomap", FACE_TWOMAP},
    {"keepnormals", FACE_KEEPNORMALS},
    {"affine", FACE_AFFINE},
    {"wire", FACE_WIRE},
    {"mapsub", FACE_MAPSUB},
    {"notex", FACE_NOTEX},
    {"hidden", FACE_HIDDEN},
    {"mapadd32", FACE_MAPADD32},
    {"add", FACE_ADD},
    {"mapsub32", FACE_MAPSUB32},
    {"zshadowed", FACE_ZSHADOWED},
    {"vertexsprites", FACE_VERTEXSPRITES},
    {"fog", FACE_FOG},
};

struct kind_name_t {
    const char* word;
    int32_t kind;
};

constexpr kind_name_t kKinds[] = {
    {"model", OBJ_MODEL},           {"sun", OBJ_SUN},   {"particle", OBJ_PARTICLE}, {"shadow", OBJ_SHADOW},
    {"shadowlink", OBJ_SHADOWLINK}, {"bump", OBJ_BUMP}, {"zshadow", OBJ_ZSHADOW}};

enum class mapping_t { none, planar, spherical, cylindrical };

// What a model block collects before its faces are finished at "end".
struct model_build_t {
    std::vector<float> pos;
    struct tri_t {
        int32_t v[3];
        float s[3], t[3];  // generator texture coordinates, 0..1 across the texture
        bool has_uv;
    };
    std::vector<tri_t> tris;
    std::string texture, map;
    uint32_t flags = 0;
    int tex_w = 256, tex_h = 256;
    mapping_t mapping = mapping_t::none;
    float repeat_s = 1, repeat_t = 1;
    bool flip = false;
    float offset[3] = {};
    std::string mesh_without_uv;  // the first OBJ mesh with faces that have no "vt"
    int mesh_line = 0;

    int32_t Vertex(float x, float y, float z)
    {
        pos.insert(pos.end(), {x + offset[0], y + offset[1], z + offset[2]});
        return static_cast<int32_t>(pos.size() / 3 - 1);
    }
    // A triangle whose corners run counter-clockwise seen from outside.
    void Tri(int32_t a, int32_t b, int32_t c, float sa, float ta, float sb, float tb, float sc, float tc)
    {
        tris.push_back({{a, b, c}, {sa, sb, sc}, {ta, tb, tc}, true});
    }
    struct st_t {
        float s, t;
    };
    // Corners a..d counter-clockwise from outside, each with its (s, t).
    void Quad(int32_t a, int32_t b, int32_t c, int32_t d, st_t ta, st_t tb, st_t tc, st_t td)
    {
        Tri(a, b, c, ta.s, ta.t, tb.s, tb.t, tc.s, tc.t);
        Tri(a, c, d, ta.s, ta.t, tc.s, tc.t, td.s, td.t);
    }
};

void GenBox(model_build_t& m, float w, float h, float d)
{
    const float x = w / 2, y = h / 2, z = d / 2;
    // each side: four corners counter-clockwise from outside
    const float sides[6][4][3] = {
        {{-x, -y, z}, {x, -y, z}, {x, y, z}, {-x, y, z}},      // +z
        {{x, -y, -z}, {-x, -y, -z}, {-x, y, -z}, {x, y, -z}},  // -z
        {{x, -y, z}, {x, -y, -z}, {x, y, -z}, {x, y, z}},      // +x
        {{-x, -y, -z}, {-x, -y, z}, {-x, y, z}, {-x, y, -z}},  // -x
        {{-x, y, z}, {x, y, z}, {x, y, -z}, {-x, y, -z}},      // +y
        {{-x, -y, -z}, {x, -y, -z}, {x, -y, z}, {-x, -y, z}},  // -y
    };
    for (const auto& s : sides) {
        int32_t v[4];
        for (int i = 0; i < 4; ++i) v[i] = m.Vertex(s[i][0], s[i][1], s[i][2]);
        m.Quad(v[0], v[1], v[2], v[3], {0, 1}, {1, 1}, {1, 0}, {0, 0});
    }
}

void GenSphere(model_build_t& m, float r, int segs, int rings)
{
    const int32_t base = static_cast<int32_t>(m.pos.size() / 3);
    for (int j = 0; j <= rings; ++j)
        for (int i = 0; i <= segs; ++i) {
            const float th = kPi * j / rings, ph = 2 * kPi * i / segs;
            m.Vertex(r * Sin(th) * Cos(ph), r * Cos(th), r * Sin(th) * Sin(ph));
        }
    auto at = [&](int i, int j) { return base + j * (segs + 1) + i; };
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < segs; ++i) {
            const float s0 = float(i) / segs, s1 = float(i + 1) / segs, t0 = float(j) / rings,
                        t1 = float(j + 1) / rings;
            if (j > 0) m.Tri(at(i, j), at(i + 1, j), at(i + 1, j + 1), s0, t0, s1, t0, s1, t1);
            if (j < rings - 1) m.Tri(at(i, j), at(i + 1, j + 1), at(i, j + 1), s0, t0, s1, t1, s0, t1);
        }
}

void GenTorus(model_build_t& m, float R, float r, int segs, int sides)
{
    const int32_t base = static_cast<int32_t>(m.pos.size() / 3);
    for (int j = 0; j <= sides; ++j)
        for (int i = 0; i <= segs; ++i) {
            const float ph = 2 * kPi * i / segs, th = 2 * kPi * j / sides;
            const float d = R + r * Cos(th);
            m.Vertex(d * Cos(ph), r * Sin(th), d * Sin(ph));
        }
    auto at = [&](int i, int j) { return base + j * (segs + 1) + i; };
    for (int j = 0; j < sides; ++j)
        for (int i = 0; i < segs; ++i)
            m.Quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), {float(i) / segs, float(j) / sides},
                   {float(i) / segs, float(j + 1) / sides}, {float(i + 1) / segs, float(j + 1) / sides},
                   {float(i + 1) / segs, float(j) / sides});
}

void GenPlane(model_build_t& m, float w, float d, int nx, int nz, float height, int seed)
{
    const int32_t base = static_cast<int32_t>(m.pos.size() / 3);
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i) {
            const float x = -w / 2 + w * i / nx, z = -d / 2 + d * j / nz;
            const float y = height == 0 ? 0.0f : float(height * FractalNoise(i * 4.0 / nx, j * 4.0 / nz, seed, 4));
            m.Vertex(x, y, z);
        }
    auto at = [&](int i, int j) { return base + j * (nx + 1) + i; };
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i)  // counter-clockwise seen from above (+y)
            m.Quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), {float(i) / nx, float(j) / nz},
                   {float(i) / nx, float(j + 1) / nz}, {float(i + 1) / nx, float(j + 1) / nz},
                   {float(i + 1) / nx, float(j) / nz});
}

void GenCylinder(model_build_t& m, float r, float h, int segs)
{
    const int32_t base = static_cast<int32_t>(m.pos.size() / 3);
    for (int j = 0; j <= 1; ++j)
        for (int i = 0; i <= segs; ++i) {
            const float ph = 2 * kPi * i / segs;
            m.Vertex(r * Cos(ph), j ? h / 2 : -h / 2, r * Sin(ph));
        }
    auto at = [&](int i, int j) { return base + j * (segs + 1) + i; };
    for (int i = 0; i < segs; ++i)
        m.Quad(at(i, 0), at(i, 1), at(i + 1, 1), at(i + 1, 0), {float(i) / segs, 1}, {float(i) / segs, 0},
               {float(i + 1) / segs, 0}, {float(i + 1) / segs, 1});
    const int32_t top = m.Vertex(0, h / 2, 0), bottom = m.Vertex(0, -h / 2, 0);
    for (int i = 0; i < segs; ++i) {
        const float c0 = Cos(2 * kPi * i / segs), s0 = Sin(2 * kPi * i / segs);
        const float c1 = Cos(2 * kPi * (i + 1) / segs), s1 = Sin(2 * kPi * (i + 1) / segs);
        m.Tri(top, at(i + 1, 1), at(i, 1), 0.5f, 0.5f, 0.5f + c1 / 2, 0.5f + s1 / 2, 0.5f + c0 / 2, 0.5f + s0 / 2);
        m.Tri(bottom, at(i, 0), at(i + 1, 0), 0.5f, 0.5f, 0.5f + c0 / 2, 0.5f + s0 / 2, 0.5f + c1 / 2, 0.5f + s1 / 2);
    }
}

// Splits a polygon (corner positions p[0..n-1], in order) into n - 2
// triangles of corner indices, by ear clipping in the polygon's own plane.
// The ear is looked for from the corner after the last one cut, starting at
// corner 1, so a convex polygon gives the fan (0, k, k + 1). A polygon that
// has no ear left (it crosses itself) has its rest cut as a fan.
void EarClip(const std::vector<std::array<float, 3>>& p, std::vector<std::array<int, 3>>& out)
{
    const int n = int(p.size());
    if (n < 3) return;
    // Newell's normal; the plane's 2D axes drop its largest component, the
    // sign keeps counter-clockwise (seen from the normal's side) positive.
    double nx = 0, ny = 0, nz = 0;
    for (int i = 0; i < n; ++i) {
        const auto& a = p[size_t(i)];
        const auto& b = p[size_t((i + 1) % n)];
        nx += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
        ny += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
        nz += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
    }
    int ax = 0, ay = 1;
    double sign = nz;
    if (std::fabs(nx) >= std::fabs(ny) && std::fabs(nx) >= std::fabs(nz))
        ax = 1, ay = 2, sign = nx;
    else if (std::fabs(ny) >= std::fabs(nz))
        ax = 2, ay = 0, sign = ny;
    sign = sign < 0 ? -1 : 1;
    std::vector<double> u(static_cast<size_t>(n)), v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) u[size_t(i)] = p[size_t(i)][size_t(ax)], v[size_t(i)] = p[size_t(i)][size_t(ay)];
    auto cross = [&](int a, int b, int c) {
        return sign * ((u[size_t(b)] - u[size_t(a)]) * (v[size_t(c)] - v[size_t(a)]) -
                       (v[size_t(b)] - v[size_t(a)]) * (u[size_t(c)] - u[size_t(a)]));
    };
    auto same = [&](int a, int b) { return u[size_t(a)] == u[size_t(b)] && v[size_t(a)] == v[size_t(b)]; };

    std::vector<int> left(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) left[size_t(i)] = i;
    size_t at = 1;
    while (left.size() > 3) {
        const size_t m = left.size();
        bool cut = false;
        for (size_t tries = 0; tries < m && !cut; ++tries) {
            const int a = left[(at + m - 1) % m], b = left[at], c = left[(at + 1) % m];
            bool ear = cross(a, b, c) > 0;  // a reflex or flat corner is no ear
            for (size_t k = 0; k < m && ear; ++k) {
                const int q = left[k];
                if (q == a || q == b || q == c || same(q, a) || same(q, b) || same(q, c)) continue;
                ear = !(cross(a, b, q) >= 0 && cross(b, c, q) >= 0 && cross(c, a, q) >= 0);
            }
            if (!ear) {
                at = (at + 1) % m;
                continue;
            }
            out.push_back({a, b, c});
            left.erase(left.begin() + std::ptrdiff_t(at));
            if (at >= left.size()) at = 0;
            cut = true;
        }
        if (!cut) {
            for (size_t k = 1; k + 1 < left.size(); ++k) out.push_back({left[0], left[k], left[k + 1]});
            return;
        }
    }
    out.push_back({left[0], left[1], left[2]});
}

// Wavefront OBJ: "v", "vt" and "f" lines; polygons are cut by ear clipping;
// negative indices count from the end. A file that is not text (UTF-16, or
// with zero bytes) is refused. Returns false with a reason; `no_uv` is set
// when a face has corners without texture coordinates.
bool LoadObj(model_build_t& m, const std::string& path, float scale, bool& no_uv, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot open " + path;
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool utf16 = text.size() >= 2 && ((uint8_t(text[0]) == 0xFF && uint8_t(text[1]) == 0xFE) ||
                                            (uint8_t(text[0]) == 0xFE && uint8_t(text[1]) == 0xFF));
    if (utf16 || text.find('\0') != std::string::npos) {
        why = path + ": not a text OBJ file (" + (utf16 ? "UTF-16" : "binary") + ")";
        return false;
    }
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // a UTF-8 byte order mark
    std::istringstream lines(text);
    const int32_t base = static_cast<int32_t>(m.pos.size() / 3);
    std::vector<float> vt;
    std::string line;
    int n = 0;
    std::vector<std::array<float, 3>> corner_pos;
    std::vector<std::array<int, 3>> cut;
    while (std::getline(lines, line)) {
        ++n;
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        if (tag == "v") {
            float x = 0, y = 0, z = 0;
            if (!(ls >> x >> y >> z)) {
                why = path + ":" + std::to_string(n) + ": bad vertex";
                return false;
            }
            m.Vertex(x * scale, y * scale, z * scale);
        } else if (tag == "vt") {
            float s = 0, t = 0;
            ls >> s >> t;
            vt.insert(vt.end(), {s, 1 - t});
        } else if (tag == "f") {
            std::vector<std::pair<int32_t, int32_t>> corners;
            std::string item;
            const int32_t nv = static_cast<int32_t>(m.pos.size() / 3) - base;
            const int32_t nt = static_cast<int32_t>(vt.size() / 2);
            while (ls >> item) {
                int32_t vi = 0, ti = 0;
                const char* p = item.c_str();
                const char* end = p + item.size();
                auto [q, ec] = std::from_chars(p, end, vi);
                if (ec != std::errc()) {
                    why = path + ":" + std::to_string(n) + ": bad face";
                    return false;
                }
                if (q < end && *q == '/' && q + 1 < end && q[1] != '/') std::from_chars(q + 1, end, ti);
                vi = vi < 0 ? nv + vi : vi - 1;
                ti = ti < 0 ? nt + ti : ti - 1;
                if (vi < 0 || vi >= nv) {
                    why = path + ":" + std::to_string(n) + ": vertex index out of range";
                    return false;
                }
                corners.push_back({base + vi, ti >= 0 && ti < nt ? ti : -1});
            }
            corner_pos.clear();
            for (const auto& c : corners) {
                const float* q = &m.pos[3 * size_t(c.first)];
                corner_pos.push_back({q[0], q[1], q[2]});
            }
            cut.clear();
            EarClip(corner_pos, cut);
            for (const std::array<int, 3>& tri : cut) {
                model_build_t::tri_t t{};
                t.has_uv = true;
                for (int i = 0; i < 3; ++i) {
                    const std::pair<int32_t, int32_t>& c = corners[size_t(tri[size_t(i)])];
                    t.v[i] = c.first;
                    if (c.second < 0)
                        t.has_uv = false;
                    else
                        t.s[i] = vt[2 * size_t(c.second)], t.t[i] = vt[2 * size_t(c.second) + 1];
                }
                no_uv |= !t.has_uv;
                m.tris.push_back(t);
            }
        }
    }
    return true;
}

// The model's bounding box, which the mappings measure against.
struct bounds_t {
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
};

bounds_t Bounds(const std::vector<float>& pos)
{
    bounds_t b;
    for (size_t i = 0; i < pos.size(); ++i) {
        b.lo[i % 3] = std::min(b.lo[i % 3], pos[i]);
        b.hi[i % 3] = std::max(b.hi[i % 3], pos[i]);
    }
    return b;
}

// Texture coordinates from the vertex positions, about the model's centre.
void ApplyMapping(const model_build_t& m, const bounds_t& b, model_build_t::tri_t& t)
{
    const float* lo = b.lo;
    const float* hi = b.hi;
    auto span = [&](int k) { return hi[k] - lo[k] > 0 ? hi[k] - lo[k] : 1.0f; };
    for (int i = 0; i < 3; ++i) {
        const float* p = &m.pos[3 * size_t(t.v[i])];
        const float x = p[0] - (lo[0] + hi[0]) / 2, y = p[1] - (lo[1] + hi[1]) / 2, z = p[2] - (lo[2] + hi[2]) / 2;
        switch (m.mapping) {
        case mapping_t::planar:
            t.s[i] = (p[0] - lo[0]) / span(0);
            t.t[i] = (p[2] - lo[2]) / span(2);
            break;
        case mapping_t::spherical: {
            const float r = std::sqrt(x * x + y * y + z * z);
            t.s[i] = Atan2(z, x) / (2 * kPi) + 0.5f;
            t.t[i] = r > 0 ? Acos(std::clamp(y / r, -1.0f, 1.0f)) / kPi : 0.5f;
            break;
        }
        case mapping_t::cylindrical:
            t.s[i] = Atan2(z, x) / (2 * kPi) + 0.5f;
            t.t[i] = (hi[1] - p[1]) / span(1);
            break;
        case mapping_t::none:
            break;
        }
    }
    if (m.mapping == mapping_t::spherical || m.mapping == mapping_t::cylindrical) {
        // a face across the seam takes the short way round (the texture wraps)
        const float top = std::max({t.s[0], t.s[1], t.s[2]});
        for (float& s : t.s)
            if (top - s > 0.5f) s += 1.0f;
    }
    t.has_uv = true;
}

void FinishModel(model_build_t& m, desc_object_t& o)
{
    o.pos = m.pos;
    const bounds_t bounds = Bounds(m.pos);
    for (model_build_t::tri_t& t : m.tris) {
        if (m.mapping != mapping_t::none || !t.has_uv) ApplyMapping(m, bounds, t);
        desc_face_t f{};
        // The rasteriser draws a face whose corners, seen from the camera, turn
        // the other way round from the outside-counter-clockwise order built here.
        const int order[3] = {0, m.flip ? 1 : 2, m.flip ? 2 : 1};
        for (int i = 0; i < 3; ++i) {
            f.vtx[i] = t.v[order[i]];
            f.u[i] = t.t[order[i]] * m.repeat_t * float(m.tex_h);
            f.v[i] = t.s[order[i]] * m.repeat_s * float(m.tex_w);
        }
        f.texname = m.texture;
        f.mapname = m.map;
        f.flags = m.flags;
        o.faces.push_back(f);
    }
}

struct parser_t {
    std::string_view text;
    std::string base_dir;
    int line = 0;
    std::string error;

    bool Fail(const std::string& why)
    {
        error = "line " + std::to_string(line) + ": " + why;
        return false;
    }
};

bool Numbers(const std::vector<std::string>& w, size_t from, size_t count, float* out, parser_t& p, size_t optional = 0)
{
    if (w.size() < from + count - optional || w.size() > from + count)
        return p.Fail("'" + w[0] + "' takes " + std::to_string(count - optional) +
                      (optional ? " to " + std::to_string(count) : "") + " numbers");
    for (size_t i = 0; i + from < w.size(); ++i) {
        const std::string& s = w[from + i];
        char* end = nullptr;
        out[i] = std::strtof(s.c_str(), &end);
        if (end == s.c_str() || *end || !std::isfinite(out[i])) return p.Fail("'" + s + "' is not a number");
    }
    return true;
}

bool Int(const std::string& s, int32_t& out, parser_t& p)
{
    auto [q, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec != std::errc() || q != s.data() + s.size()) return p.Fail("'" + s + "' is not a whole number");
    return true;
}

bool Positive(float v, const char* what, parser_t& p)
{
    return v > 0 ? true : p.Fail(std::string(what) + " must be positive");
}

}  // namespace

bool ParseSceneDesc(std::string_view text, const std::string& base_dir, scene_desc_t& out, std::string& error)
{
    parser_t p{text, base_dir, 0, {}};
    out = {};
    auto fail = [&](const std::string& why) {
        p.Fail(why);
        error = p.error;
        return false;
    };
    desc_object_t* obj = nullptr;
    model_build_t model;
    bool in_camera = false;
    std::istringstream in{std::string(text)};
    std::string raw;
    while (std::getline(in, raw)) {
        ++p.line;
        if (const size_t hash = raw.find('#'); hash != std::string::npos) raw.resize(hash);
        std::istringstream ls(raw);
        std::vector<std::string> w;
        for (std::string word; ls >> word;) w.push_back(word);
        if (w.empty()) continue;
        const std::string& cmd = w[0];
        float n[7] = {};

        if (!obj && !in_camera) {
            if (cmd == "camera" && w.size() == 1) {
                in_camera = true;
                continue;
            }
            const kind_name_t* k = nullptr;
            for (const kind_name_t& kk : kKinds)
                if (cmd == kk.word) k = &kk;
            if (!k)
                return fail(
                    "expected an object (model, sun, particle, shadow, shadowlink, bump, "
                    "zshadow) or camera, not '" +
                    cmd + "'");
            if (w.size() != 2) return fail("'" + cmd + "' takes a name");
            for (const desc_object_t& o : out.objects)
                if (o.name == w[1]) return fail("a second object named '" + w[1] + "'");
            out.objects.push_back({});
            obj = &out.objects.back();
            obj->line = p.line;
            obj->name = w[1];
            obj->kind = k->kind;
            model = model_build_t{};
            continue;
        }

        bool ok = true;
        if (cmd == "end" && w.size() == 1) {
            if (obj && obj->kind == OBJ_MODEL) {
                if (model.tris.empty()) return fail("model '" + obj->name + "' has no faces");
                if (!model.mesh_without_uv.empty() && model.mapping == mapping_t::none)
                    out.warnings.push_back("line " + std::to_string(model.mesh_line) + ": model '" + obj->name +
                                           "': mesh " + model.mesh_without_uv +
                                           " has no texture coordinates (vt) and the model no mapping line: "
                                           "its faces show one colour of the texture");
                FinishModel(model, *obj);
            }
            obj = nullptr;
            in_camera = false;
            continue;
        }
        if (in_camera) {
            if (cmd == "key" && (ok = Numbers(w, 1, 4, n, p)))
                out.camera.push_back({n[0], n[1], n[2], n[3], 0});
            else if (cmd == "target" && (ok = Numbers(w, 1, 5, n, p, 1)))
                out.target.push_back({n[0], n[1], n[2], n[3], n[4] * kDeg});
            else if (ok)
                ok = p.Fail("camera takes 'key DUR X Y Z' and 'target DUR X Y Z [ROLL]', not '" + cmd + "'");
            if (!ok) {
                error = p.error;
                return false;
            }
            continue;
        }

        // lines every object takes
        if (cmd == "key") {
            if ((ok = Numbers(w, 1, 7, n, p, 3))) {
                desc_key_t key{n[0], {n[1], n[2], n[3], n[4] * kDeg, n[5] * kDeg, n[6] * kDeg}};
                if (key.dur < 0) ok = p.Fail("a key's duration must not be negative");
                obj->keys.push_back(key);
            }
        } else if (cmd == "parent" && w.size() == 2) {
            obj->parent = w[1];
        } else if (obj->kind == OBJ_MODEL) {
            if (cmd == "box" && (ok = Numbers(w, 1, 3, n, p)))
                ok = Positive(std::min({n[0], n[1], n[2]}), "box sizes", p) && (GenBox(model, n[0], n[1], n[2]), true);
            else if (cmd == "sphere" && (ok = Numbers(w, 1, 3, n, p)))
                ok = Positive(n[0], "the radius", p) && (n[1] >= 3 && n[2] >= 2 && n[1] <= 256 && n[2] <= 256
                                                             ? (GenSphere(model, n[0], int(n[1]), int(n[2])), true)
                                                             : p.Fail("sphere needs 3..256 segments and 2..256 rings"));
            else if (cmd == "torus" && (ok = Numbers(w, 1, 4, n, p)))
                ok = Positive(std::min(n[0], n[1]), "the radii", p) &&
                     (n[2] >= 3 && n[3] >= 3 && n[2] <= 256 && n[3] <= 256
                          ? (GenTorus(model, n[0], n[1], int(n[2]), int(n[3])), true)
                          : p.Fail("torus needs 3..256 segments and sides"));
            else if ((cmd == "plane" && (ok = Numbers(w, 1, 4, n, p))) ||
                     (cmd == "heightfield" && (ok = Numbers(w, 1, 6, n, p))))
                ok = Positive(std::min(n[0], n[1]), "plane sizes", p) &&
                     (n[2] >= 1 && n[3] >= 1 && n[2] <= 170 && n[3] <= 170
                          ? (GenPlane(model, n[0], n[1], int(n[2]), int(n[3]), cmd == "plane" ? 0 : n[4], int(n[5])),
                             true)
                          : p.Fail("a plane needs 1..170 cells each way"));
            else if (cmd == "cylinder" && (ok = Numbers(w, 1, 3, n, p)))
                ok = Positive(std::min(n[0], n[1]), "cylinder sizes", p) &&
                     (n[2] >= 3 && n[2] <= 256 ? (GenCylinder(model, n[0], n[1], int(n[2])), true)
                                               : p.Fail("cylinder needs 3..256 segments"));
            else if (cmd == "obj" && (w.size() == 2 || w.size() == 3)) {
                float scale = 1;
                if (w.size() == 3)
                    ok = Numbers(w, 2, 1, &scale, p) && (scale != 0 || p.Fail("the scale of a mesh must not be 0"));
                std::string why;
                const std::string path = w[1].starts_with('/') ? w[1] : p.base_dir + "/" + w[1];
                bool no_uv = false;
                if (ok && !LoadObj(model, path, scale, no_uv, why)) ok = p.Fail(why);
                if (ok && no_uv && model.mesh_without_uv.empty())
                    model.mesh_without_uv = w[1], model.mesh_line = p.line;
            } else if (cmd == "offset" && (ok = Numbers(w, 1, 3, n, p)))
                std::copy(n, n + 3, model.offset);
            else if (cmd == "texture" && (w.size() == 2 || w.size() == 3)) {
                model.texture = w[1];
                model.map = w.size() == 3 ? w[2] : "";
            } else if (cmd == "texsize" && (ok = Numbers(w, 1, 2, n, p))) {
                model.tex_w = int(n[0]), model.tex_h = int(n[1]);
                ok = model.tex_w > 0 && model.tex_h > 0 ? true : p.Fail("texture sizes must be positive");
            } else if (cmd == "mapping" && (w.size() == 2 || w.size() == 4)) {
                const std::string& m = w[1];
                model.mapping = m == "planar"        ? mapping_t::planar
                                : m == "spherical"   ? mapping_t::spherical
                                : m == "cylindrical" ? mapping_t::cylindrical
                                                     : mapping_t::none;
                if (model.mapping == mapping_t::none)
                    ok = p.Fail("mapping is planar, spherical or cylindrical, not '" + m + "'");
                if (ok && w.size() == 4 && (ok = Numbers(w, 2, 2, n, p))) model.repeat_s = n[0], model.repeat_t = n[1];
            } else if (cmd == "flags") {
                for (size_t i = 1; i < w.size() && ok; ++i) {
                    const flag_name_t* f = nullptr;
                    for (const flag_name_t& ff : kFlagNames)
                        if (w[i] == ff.name) f = &ff;
                    if (f)
                        model.flags |= f->bit;
                    else
                        ok = p.Fail("unknown face flag '" + w[i] + "'");
                }
            } else if (cmd == "flip" && w.size() == 1)
                model.flip = true;
            else if (ok)
                ok = p.Fail("a model does not take '" + cmd + "'");
        } else if ((cmd == "at" || cmd == "pos") && (ok = Numbers(w, 1, 3, n, p)) && obj->kind != OBJ_SHADOWLINK &&
                   obj->kind != OBJ_BUMP) {
            std::copy(n, n + 3, obj->at);
        } else if (obj->kind == OBJ_SUN && cmd == "light" && w.size() == 3) {
            ok = Int(w[1], obj->lightkind, p) && Int(w[2], obj->strength, p);
        } else if (obj->kind == OBJ_PARTICLE && cmd == "type" && w.size() == 2) {
            ok = Int(w[1], obj->particle_kind, p);
        } else if (obj->kind == OBJ_PARTICLE && cmd == "count" && w.size() == 2) {
            ok = Int(w[1], obj->count, p);
        } else if (obj->kind == OBJ_PARTICLE && cmd == "dir" && (ok = Numbers(w, 1, 3, n, p))) {
            std::copy(n, n + 3, obj->dir);
        } else if (obj->kind == OBJ_SHADOW && cmd == "mode" && w.size() == 2) {
            ok = Int(w[1], obj->mode, p);
        } else if (obj->kind == OBJ_SHADOW && cmd == "scale" && (ok = Numbers(w, 1, 1, n, p))) {
            obj->scale = n[0];
        } else if ((obj->kind == OBJ_SHADOW || obj->kind == OBJ_SHADOWLINK) && cmd == "target" && w.size() == 2) {
            obj->target = w[1];
        } else if (obj->kind == OBJ_SHADOWLINK && cmd == "shadow" && w.size() == 2) {
            obj->shadow = w[1];
        } else if (obj->kind == OBJ_BUMP && cmd == "model" && w.size() == 2) {
            obj->model = w[1];
        } else if (obj->kind == OBJ_ZSHADOW && cmd == "angles" && (ok = Numbers(w, 1, 3, n, p))) {
            for (int i = 0; i < 3; ++i) obj->dir[i] = n[i] * kDeg;
        } else if (obj->kind == OBJ_ZSHADOW && cmd == "zoom" && (ok = Numbers(w, 1, 1, n, p))) {
            obj->zoom = n[0];
        } else if (ok) {
            ok = p.Fail(std::string("'") + cmd + "' does not belong in " + objnames[obj->kind]);
        }
        if (!ok) {
            error = p.error;
            return false;
        }
    }
    if (obj || in_camera) return fail("the last block has no 'end'");
    return true;
}

bool ValidateSceneDesc(const scene_desc_t& d, std::string& error)
{
    auto fail = [&](int line, const std::string& why) {
        error = "line " + std::to_string(line) + ": " + why;
        return false;
    };
    if (d.objects.empty()) return fail(0, "the scene has no objects");
    if (d.objects.size() > size_t(MAX_OBJECTS))
        return fail(d.objects[MAX_OBJECTS].line, "more than " + std::to_string(MAX_OBJECTS) + " objects");
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < d.objects.size(); ++i) index[d.objects[i].name] = i;
    auto find = [&](const std::string& name, int32_t kind, int line, const char* what, size_t& at) {
        const auto it = index.find(name);
        if (name.empty()) return fail(line, std::string(what) + " is missing");
        if (it == index.end()) return fail(line, std::string(what) + " '" + name + "' is not an object of the scene");
        if (d.objects[it->second].kind != kind)
            return fail(line, std::string(what) + " '" + name + "' is not a " + objnames[kind]);
        at = it->second;
        return true;
    };
    for (const desc_object_t& o : d.objects) {
        size_t at = 0;
        if (o.keys.size() > size_t(MAX_KEYS))
            return fail(o.line, "'" + o.name + "' has more than " + std::to_string(MAX_KEYS) + " keys");
        if (!o.parent.empty()) {
            const auto it = index.find(o.parent);
            if (it == index.end()) return fail(o.line, "parent '" + o.parent + "' is not an object of the scene");
            // follow the chain: it must end at a root without coming back
            std::string cur = o.parent;
            for (size_t steps = 0; !cur.empty(); ++steps) {
                if (cur == o.name || steps > d.objects.size())
                    return fail(o.line, "'" + o.name + "' is its own ancestor");
                cur = d.objects[index[cur]].parent;
            }
        }
        switch (o.kind) {
        case OBJ_MODEL: {
            const size_t nverts = o.pos.size() / 3;
            if (nverts > size_t(MAX_VERTS))
                return fail(o.line, "'" + o.name + "' has " + std::to_string(nverts) + " vertices, more than " +
                                        std::to_string(MAX_VERTS));
            for (const desc_face_t& f : o.faces) {
                for (int32_t v : f.vtx)
                    if (v < 0 || size_t(v) >= nverts)
                        return fail(o.line, "'" + o.name + "' has a face with a vertex index out of range");
                if (f.texname.size() >= kNameField || f.mapname.size() >= kNameField)
                    return fail(o.line, "texture names have at most " + std::to_string(kNameField - 1) + " characters");
            }
            if ((o.faces[0].flags & FACE_TWOMAP) && o.faces[0].mapname.empty())
                return fail(o.line, "'" + o.name + "' is twomap but names no map");
            break;
        }
        case OBJ_PARTICLE:
            if (o.particle_kind < 0 || o.particle_kind > 8) return fail(o.line, "particle type is 0 to 8");
            if (o.count < 1 || o.count > 100000) return fail(o.line, "particle count is 1 to 100000");
            break;
        case OBJ_SHADOW:
            if (o.mode < 0 || o.mode > 4) return fail(o.line, "shadow mode is 0 to 4");
            if (!find(o.target, OBJ_MODEL, o.line, "target", at)) return false;
            break;
        case OBJ_SHADOWLINK:
            if (!find(o.target, OBJ_MODEL, o.line, "target", at) || !find(o.shadow, OBJ_SHADOW, o.line, "shadow", at))
                return false;
            break;
        case OBJ_BUMP:
            if (!find(o.model, OBJ_MODEL, o.line, "model", at)) return false;
            if (d.objects[at].faces[0].mapname.empty())
                return fail(o.line, "bump model '" + o.model + "' names no 8-bit map on its first face");
            break;
        default:
            break;
        }
    }
    if (d.camera.empty() || d.target.empty()) return fail(0, "the camera needs at least one 'key' and one 'target'");
    if (d.camera.size() > size_t(MAX_KEYS) || d.target.size() > size_t(MAX_KEYS))
        return fail(0, "the camera has more than " + std::to_string(MAX_KEYS) + " keys of one kind");
    for (const auto* keys : {&d.camera, &d.target})
        for (const desc_camera_key_t& k : *keys)
            if (k.dur < 0) return fail(0, "camera key durations must not be negative");
    return true;
}

namespace {

void PutName(std::vector<uint8_t>& b, const std::string& s)
{
    for (size_t i = 0; i < kNameField; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

}  // namespace

std::vector<uint8_t> WriteSceneFile(const scene_desc_t& d)
{
    std::vector<uint8_t> b(SCENE_HEADER_SIZE, 0);
    std::memcpy(b.data(), "ZO3D", 4);
    const uint32_t head[3] = {0x200, static_cast<uint32_t>(d.objects.size()), SCENE_MARKER};
    std::memcpy(b.data() + 4, head, sizeof head);  // little-endian hosts only, as the format

    std::map<std::string, uint32_t> index;
    for (size_t i = 0; i < d.objects.size(); ++i) index[d.objects[i].name] = static_cast<uint32_t>(i);
    for (const desc_object_t& o : d.objects) {
        PutLE32(b, static_cast<uint32_t>(o.kind));
        PutLE32(b, static_cast<uint32_t>(o.keys.size()));
        PutLE32(b, o.parent.empty() ? NO_PARENT : (PARENT_TAG << 16) | index[o.parent]);
        b.insert(b.end(), 24, 0);
        for (int c = 0; c < 6; ++c)
            for (const desc_key_t& k : o.keys) PutF32(b, k.value[c]);
        for (const desc_key_t& k : o.keys) PutF32(b, k.dur);
        switch (o.kind) {
        case OBJ_MODEL:
            PutLE32(b, static_cast<uint32_t>(o.pos.size() / 3));
            PutLE32(b, static_cast<uint32_t>(o.faces.size()));
            for (float f : o.pos) PutF32(b, f);
            for (const desc_face_t& f : o.faces) {
                for (int32_t v : f.vtx) PutLE32(b, static_cast<uint32_t>(v));
                for (float u : f.u) PutF32(b, u);
                for (float v : f.v) PutF32(b, v);
                PutName(b, f.texname);
                PutName(b, f.mapname);
                PutLE32(b, f.flags);
            }
            break;
        case OBJ_SUN:
            for (float f : o.at) PutF32(b, f);
            b.push_back(o.lightkind & 0xFF), b.push_back((o.lightkind >> 8) & 0xFF);
            b.push_back(o.strength & 0xFF), b.push_back((o.strength >> 8) & 0xFF);
            break;
        case OBJ_PARTICLE:
            PutLE32(b, static_cast<uint32_t>(o.particle_kind));
            PutLE32(b, static_cast<uint32_t>(o.count));
            for (float f : o.at) PutF32(b, f);
            for (float f : o.dir) PutF32(b, f);
            break;
        case OBJ_SHADOW:
            for (float f : o.at) PutF32(b, f);
            b.insert(b.end(), 12, 0);
            PutLE32(b, static_cast<uint32_t>(o.mode));
            PutF32(b, o.scale);
            b.insert(b.end(), 16, 0);
            PutLE32(b, index.at(o.target));
            break;
        case OBJ_SHADOWLINK:
            PutLE32(b, index.at(o.target));
            PutLE32(b, index.at(o.shadow));
            break;
        case OBJ_BUMP:
            PutLE32(b, index.at(o.model));
            break;
        case OBJ_ZSHADOW:
            for (float f : o.at) PutF32(b, f);
            for (float f : o.dir) PutF32(b, f);
            PutF32(b, o.zoom);
            break;
        default:
            break;
        }
    }
    return b;
}

std::vector<uint8_t> WriteKeyframeFile(const scene_desc_t& d)
{
    std::vector<uint8_t> b{'Z', 'O', 'K', '2'};
    PutLE32(b, static_cast<uint32_t>(d.camera.size()));
    for (const desc_camera_key_t& k : d.camera) PutF32(b, k.x);
    for (const desc_camera_key_t& k : d.camera) PutF32(b, k.y);
    for (const desc_camera_key_t& k : d.camera) PutF32(b, k.z);
    for (const desc_camera_key_t& k : d.camera) PutF32(b, k.dur);
    PutLE32(b, static_cast<uint32_t>(d.target.size()));
    for (const desc_camera_key_t& k : d.target) PutF32(b, k.x);
    for (const desc_camera_key_t& k : d.target) PutF32(b, k.y);
    for (const desc_camera_key_t& k : d.target) PutF32(b, k.z);
    for (const desc_camera_key_t& k : d.target) PutF32(b, k.roll);  // roll comes before the durations
    for (const desc_camera_key_t& k : d.target) PutF32(b, k.dur);
    return b;
}
