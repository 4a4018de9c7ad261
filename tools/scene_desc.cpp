/*
 * Turns a line-based text description of a 3D scene into two binary files, the scene and its
 * camera keyframes. ParseSceneDesc splits each line into words, opens a block per object or
 * camera, and passes the lines inside it to handlers found in tables. A model block gathers
 * vertices and triangles in a builder, which become finished faces at "end". ValidateSceneDesc
 * then checks what needs the whole scene, such as names that refer to other objects, and must pass
 * before WriteSceneFile, which looks those names up without checking. Errors travel back as one
 * string that starts with a line number.
 */
#include "tools/scene_desc.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <set>
#include <span>
#include <sstream>

#include "data/bytes.h"
#include "engine3d/scene.h"
#include "engine3d/textures.h"
#include "gfx/image.h"
#include "platform/paths.h"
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
// Descriptions give angles in degrees. The handlers for keys, shadow angles and camera roll
// multiply by this while storing, so those fields hold radians from then on.
constexpr float kDeg = kPi / 180.0f;
constexpr size_t kNameField = 15;  // texname and mapname bytes in the file, with the terminating zero

struct flag_name_t {
    const char* name;
    uint32_t bit;
};

// The words of a "flags" line, matched exactly and with their letter case. Flags searches this
// table, so a new face flag needs just a row here.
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

// How texture coordinates come from positions. With none, the generators' or the OBJ file's own
// coordinates stay as they are; any other value replaces them on every face of the model.
enum class mapping_t { none, planar, spherical, cylindrical };

// What a model block collects before its faces are finished at "end".
struct model_build_t {
    // Flat x, y, z triples: vertex i starts at pos[3 * i]. The shapes of one block share this
    // list, so each generator notes the count on entry and adds it to its own indices.
    std::vector<float> pos;
    struct tri_t {
        int32_t v[3];
        float s[3], t[3];  // generator texture coordinates, 0..1 across the texture
        // False when at least one corner came without a coordinate. FinishModel then sends the
        // triangle through ApplyMapping even if the model has no mapping line.
        bool has_uv;
    };
    std::vector<tri_t> tris;
    std::string texture, map;
    uint32_t flags = 0;
    // The texture's size as the description states it, which scales the 0..1 coordinates to
    // texels. The picture itself is not opened for this, so a texture of another size needs a
    // "texsize" line.
    int tex_w = 256, tex_h = 256;
    mapping_t mapping = mapping_t::none;
    float repeat_s = 1, repeat_t = 1;
    bool flip = false;
    // Added to each vertex at the moment it is made, so an "offset" line moves the shapes after it
    // in the block and leaves the earlier ones alone. Texture, flags, mapping and flip are read at
    // "end" instead and hold for the whole model wherever they stand.
    float offset[3] = {};
    std::string mesh_without_uv;  // the first OBJ mesh with faces that have no "vt"
    // The description's line that named that mesh, kept because the warning is written later, at
    // "end".
    int mesh_line = 0;

    // Adds a vertex, moved by the current offset, and returns its index in the model: the first
    // call gives 3 / 3 - 1 = 0, the second 6 / 3 - 1 = 1.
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
        // Cut along the diagonal a-c. Both halves keep the order of the corners, so both still run
        // counter-clockwise from outside.
        Tri(a, b, c, ta.s, ta.t, tb.s, tb.t, tc.s, tc.t);
        Tri(a, c, d, ta.s, ta.t, tc.s, tc.t, td.s, td.t);
    }
};

// Gives each side four vertices of its own, 24 for the box with 12 triangles, so corners that meet
// at one point are not shared between sides. On the upright sides t is 1 at the lower edge and 0
// at the upper one, so the picture stands upright.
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

// Lays a grid of (rings + 1) x (segs + 1) vertices from the pole at +y down to the one at -y. The
// last column repeats the positions of the first, so that s can run to 1 at the seam rather than
// jump back to 0. With 8 segments and 4 rings this makes 9 x 5 = 45 vertices and 48 triangles.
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
            // Each cell would be two triangles, but in the first row the upper edge has shrunk to
            // the pole, and in the last row the lower edge has. The triangle on that edge would
            // have no area, so it is left out.
            if (j > 0) m.Tri(at(i, j), at(i + 1, j), at(i + 1, j + 1), s0, t0, s1, t0, s1, t1);
            if (j < rings - 1) m.Tri(at(i, j), at(i + 1, j + 1), at(i, j + 1), s0, t0, s1, t1, s0, t1);
        }
}

// A ring around the y axis: ph runs round the ring and th round the tube, with th = 0 on the outer
// edge at distance R + r. Both directions repeat their first vertices at the end, so s and t each
// reach 1 without wrapping inside a face.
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

// A grid centred on the origin in the x-z plane. With w = 10 and nx = 2 the columns stand at x =
// -5, 0 and 5.
void GenPlane(model_build_t& m, float w, float d, int nx, int nz, float height, int seed)
{
    const int32_t base = static_cast<int32_t>(m.pos.size() / 3);
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i) {
            const float x = -w / 2 + w * i / nx, z = -d / 2 + d * j / nz;
            // The noise is sampled from 0 to 4 along each side whatever the number of cells, so a
            // finer grid follows the same hills more closely instead of showing more of them. A
            // height of 0 skips the noise and gives an exactly flat plane.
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

// Two rows of rim vertices, j = 0 below and j = 1 above, carry the side, and the caps reuse them
// with one centre vertex each. With 8 segments that is 2 x 9 + 2 = 20 vertices and 16 + 16 = 32
// triangles.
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
        // The caps take a disc of radius 0.5 around the middle of the texture. The top goes from i
        // + 1 to i and the bottom from i to i + 1, because the two are seen from opposite sides
        // and both must run counter-clockwise from there.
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
    // Sums over every edge, with the modulus closing the polygon from its last corner to the
    // first, so a reflex corner cannot turn the result round. The unit square (0,0), (1,0), (1,1),
    // (0,1) gives nz = 2, which is twice its area and positive for counter-clockwise.
    for (int i = 0; i < n; ++i) {
        const auto& a = p[size_t(i)];
        const auto& b = p[size_t((i + 1) % n)];
        nx += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
        ny += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
        nz += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
    }
    // The axes are taken in cyclic order: x and y when z is dropped, y and z when x is, z and x
    // when y is. Swapping a pair would reverse the turn against the sign of the dropped component
    // and make convex corners look reflex.
    int ax = 0, ay = 1;
    double sign = nz;
    if (std::fabs(nx) >= std::fabs(ny) && std::fabs(nx) >= std::fabs(nz))
        ax = 1, ay = 2, sign = nx;
    else if (std::fabs(ny) >= std::fabs(nz))
        ax = 2, ay = 0, sign = ny;
    // A polygon without area has a zero normal and gets 1 here, so cross is never multiplied by 0
    // because of it.
    sign = sign < 0 ? -1 : 1;
    std::vector<double> u(static_cast<size_t>(n)), v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) u[size_t(i)] = p[size_t(i)][size_t(ax)], v[size_t(i)] = p[size_t(i)][size_t(ay)];
    // Twice the signed area of the triangle a, b, c in the plane, positive when the path turns at
    // b in the polygon's own direction. It serves both to test a corner and to tell on which side
    // of an edge a point lies.
    auto cross = [&](int a, int b, int c) {
        return sign * ((u[size_t(b)] - u[size_t(a)]) * (v[size_t(c)] - v[size_t(a)]) -
                       (v[size_t(b)] - v[size_t(a)]) * (u[size_t(c)] - u[size_t(a)]));
    };
    // Compares positions exactly, not indices, so it finds corners that repeat a point, as in an
    // outline that touches itself.
    auto same = [&](int a, int b) { return u[size_t(a)] == u[size_t(b)] && v[size_t(a)] == v[size_t(b)]; };

    std::vector<int> left(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) left[size_t(i)] = i;
    size_t at = 1;
    while (left.size() > 3) {
        const size_t m = left.size();
        bool cut = false;
        for (size_t tries = 0; tries < m && !cut; ++tries) {
            // The modulus lets the neighbours wrap round: at position 0 the corner before is the
            // last one left.
            const int a = left[(at + m - 1) % m], b = left[at], c = left[(at + 1) % m];
            bool ear = cross(a, b, c) > 0;  // a reflex or flat corner is no ear
            for (size_t k = 0; k < m && ear; ++k) {
                const int q = left[k];
                // A corner at the same place as one of the ear's own would pass the test below as
                // lying inside and block an ear that is good, so it is passed over.
                if (q == a || q == b || q == c || same(q, a) || same(q, b) || same(q, c)) continue;
                // A point on an edge counts as inside because the comparisons include 0. An ear
                // whose border touches another corner is therefore not cut.
                ear = !(cross(a, b, q) >= 0 && cross(b, c, q) >= 0 && cross(c, a, q) >= 0);
            }
            if (!ear) {
                at = (at + 1) % m;
                continue;
            }
            out.push_back({a, b, c});
            // Erasing moves the following corner to this position, so the search goes on from
            // there without a step. A convex pentagon gives (0, 1, 2), then (0, 2, 3), and the
            // three corners left over give (0, 3, 4).
            left.erase(left.begin() + std::ptrdiff_t(at));
            if (at >= left.size()) at = 0;
            cut = true;
        }
        if (!cut) {
            // A fan over the m corners left has m - 2 triangles, so the total stays n - 2 here
            // too.
            for (size_t k = 1; k + 1 < left.size(); ++k) out.push_back({left[0], left[k], left[k + 1]});
            return;
        }
    }
    // The last three corners are taken without a test. A polygon that has just three comes
    // straight here and keeps its order, even when it has no area.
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
    // The byte order marks FF FE and FE FF. They are looked at apart from the zero bytes so that
    // the message can name UTF-16 as the cause.
    const bool utf16 = text.size() >= 2 && ((uint8_t(text[0]) == 0xFF && uint8_t(text[1]) == 0xFE) ||
                                            (uint8_t(text[0]) == 0xFE && uint8_t(text[1]) == 0xFF));
    if (utf16 || text.find('\0') != std::string::npos) {
        why = path + ": not a text OBJ file (" + (utf16 ? "UTF-16" : "binary") + ")";
        return false;
    }
    // Left in place, the mark would stick to the first word of the file, and that line would match
    // no tag.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // a UTF-8 byte order mark
    std::istringstream lines(text);
    // OBJ indices count from the file's own first vertex, while the model may already hold other
    // shapes. Adding this turns one into the other.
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
        // Lines with other tags, such as "vn", "usemtl" or comments, match none of the three
        // branches and are skipped.
        if (tag == "v") {
            float x = 0, y = 0, z = 0;
            if (!(ls >> x >> y >> z)) {
                why = path + ":" + std::to_string(n) + ": bad vertex";
                return false;
            }
            // The scale works on the file's numbers before Vertex adds the offset, so the offset
            // stays in scene units.
            m.Vertex(x * scale, y * scale, z * scale);
        } else if (tag == "vt") {
            float s = 0, t = 0;
            ls >> s >> t;
            // OBJ counts t upwards from the bottom of the picture, and the coordinates here run
            // downwards from the top, so a t of 0.25 is stored as 0.75.
            vt.insert(vt.end(), {s, 1 - t});
        } else if (tag == "f") {
            std::vector<std::pair<int32_t, int32_t>> corners;
            std::string item;
            // The counts up to this line. A negative index counts back from here, and a face can
            // refer to no vertex that comes further down the file.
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
                // In "7/3/2" the 3 is read and the normal is ignored. In "7" and "7//2" ti stays
                // 0, which becomes -1 below and means that the corner has no texture coordinate.
                if (q < end && *q == '/' && q + 1 < end && q[1] != '/') std::from_chars(q + 1, end, ti);
                // With 10 vertices so far, 1 becomes 0, 10 becomes 9 and -1 also becomes 9. The
                // index 0, which OBJ does not have, becomes -1 and is refused.
                vi = vi < 0 ? nv + vi : vi - 1;
                ti = ti < 0 ? nt + ti : ti - 1;
                if (vi < 0 || vi >= nv) {
                    why = path + ":" + std::to_string(n) + ": vertex index out of range";
                    return false;
                }
                // A texture index out of range does not refuse the file as a vertex index does;
                // the corner is marked as having no coordinate.
                corners.push_back({base + vi, ti >= 0 && ti < nt ? ti : -1});
            }
            corner_pos.clear();
            for (const auto& c : corners) {
                const float* q = &m.pos[3 * size_t(c.first)];
                corner_pos.push_back({q[0], q[1], q[2]});
            }
            cut.clear();
            // A face with fewer than three corners yields no triangles and so vanishes without an
            // error.
            EarClip(corner_pos, cut);
            for (const std::array<int, 3>& tri : cut) {
                model_build_t::tri_t t{};
                t.has_uv = true;
                for (int i = 0; i < 3; ++i) {
                    const std::pair<int32_t, int32_t>& c = corners[size_t(tri[size_t(i)])];
                    t.v[i] = c.first;
                    // One corner without a coordinate marks the whole triangle, since a mapping
                    // has to set all three corners together. The missing ones stay at 0.
                    if (c.second < 0)
                        t.has_uv = false;
                    else
                        t.s[i] = vt[2 * size_t(c.second)], t.t[i] = vt[2 * size_t(c.second) + 1];
                }
                // Gathered over the file, so a later complete face does not clear it.
                no_uv |= !t.has_uv;
                m.tris.push_back(t);
            }
        }
    }
    return true;
}

// The model's bounding box, which the mappings measure against.
struct bounds_t {
    // Starts inside out so that the first vertex sets both ends.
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
    // A model that is flat along an axis has no extent there, and 1 stands in to avoid a division
    // by zero. Its coordinate then comes out as 0.
    auto span = [&](int k) { return hi[k] - lo[k] > 0 ? hi[k] - lo[k] : 1.0f; };
    for (int i = 0; i < 3; ++i) {
        const float* p = &m.pos[3 * size_t(t.v[i])];
        const float x = p[0] - (lo[0] + hi[0]) / 2, y = p[1] - (lo[1] + hi[1]) / 2, z = p[2] - (lo[2] + hi[2]) / 2;
        switch (m.mapping) {
        case mapping_t::planar:
            // Projected along y: s follows x and t follows z, each 0 to 1 across the bounding box.
            t.s[i] = (p[0] - lo[0]) / span(0);
            t.t[i] = (p[2] - lo[2]) / span(2);
            break;
        case mapping_t::spherical: {
            const float r = std::sqrt(x * x + y * y + z * z);
            // The angle round the y axis, moved from -pi..pi to 0..1: the direction +x gives 0.5
            // and +z gives 0.75. The seam lies towards -x.
            t.s[i] = Atan2(z, x) / (2 * kPi) + 0.5f;
            // Runs from 0 at the top to 1 at the bottom. Rounding can push y / r slightly beyond
            // 1, where the arc cosine has no value, hence the clamp; a vertex exactly at the
            // centre has no direction and gets the middle.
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
    // Measured once over the whole model, not per shape, so a mapping stretches over the box,
    // sphere or mesh of one block together.
    const bounds_t bounds = Bounds(m.pos);
    for (model_build_t::tri_t& t : m.tris) {
        // A mapping line overrides the coordinates that generators and meshes brought along.
        // Without one, a face lacking them passes through ApplyMapping unchanged and keeps its
        // zeros.
        if (m.mapping != mapping_t::none || !t.has_uv) ApplyMapping(m, bounds, t);
        desc_face_t f{};
        // The rasteriser draws a face whose corners, seen from the camera, turn
        // the other way round from the outside-counter-clockwise order built here.
        const int order[3] = {0, m.flip ? 1 : 2, m.flip ? 2 : 1};
        for (int i = 0; i < 3; ++i) {
            f.vtx[i] = t.v[order[i]];
            // The axes change places here: u is the row, from t and the height, and v is the
            // column, from s and the width, both in texels. With a 256 x 128 texture, s = 0.5 and
            // t = 0.25 give u = 32 and v = 128.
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

    // Returns false so that a handler can record the reason and give up in one statement. The line
    // number is that of the line being read, counted from 1.
    bool Fail(const std::string& why)
    {
        error = "line " + std::to_string(line) + ": " + why;
        return false;
    }
};

using words_t = std::vector<std::string>;

// Reads the words from w[from] on as floats. The count includes the optional ones at the end: 7
// with 3 optional takes 4 to 7 numbers. Numbers left out are not written, so a caller that allows
// them must set its array beforehand.
bool Numbers(const words_t& w, size_t from, size_t count, float* out, parser_t& p, size_t optional = 0)
{
    if (w.size() < from + count - optional || w.size() > from + count)
        return p.Fail("'" + w[0] + "' takes " + std::to_string(count - optional) +
                      (optional ? " to " + std::to_string(count) : "") + " numbers");
    for (size_t i = 0; i + from < w.size(); ++i) {
        const std::string& s = w[from + i];
        char* end = nullptr;
        out[i] = std::strtof(s.c_str(), &end);
        // The whole word has to be a number, so "1.5x" is refused, and so are "inf", "nan" and
        // values too large for a float.
        if (end == s.c_str() || *end || !std::isfinite(out[i])) return p.Fail("'" + s + "' is not a number");
    }
    return true;
}

bool Int(const std::string& s, int32_t& out, parser_t& p)
{
    auto [q, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // Without the second test "12abc" would pass as 12. A number that does not fit 32 bits is
    // refused by the first.
    if (ec != std::errc() || q != s.data() + s.size()) return p.Fail("'" + s + "' is not a whole number");
    return true;
}

bool Positive(float v, const char* what, parser_t& p)
{
    return v > 0 ? true : p.Fail(std::string(what) + " must be positive");
}

// What a line inside a block works on: the object of the block (null in the
// camera block) and, in a model block, the model being built.
struct block_t {
    parser_t& p;
    scene_desc_t& out;
    desc_object_t* obj;
    model_build_t& model;
};

// One line a block takes: its first word, the number of words it has (one
// of words[0], words[1]; {0, 0}: any number, the handler checks them), and
// what it does. A line whose word count does not fit is not taken.
struct handler_t {
    const char* cmd;
    // The command word counts too, so {2, 3} fits a command with one or two arguments. In an entry
    // such as {2} the second number is 0, which no line matches because each has at least one
    // word.
    size_t words[2];
    bool (*run)(const words_t& w, block_t& b);
};

// Returns null for an unknown command and for a wrong word count alike, so the caller's message is
// the same for both.
const handler_t* Find(std::span<const handler_t> table, const words_t& w)
{
    for (const handler_t& h : table)
        if (w[0] == h.cmd && (h.words[0] == 0 || w.size() == h.words[0] || w.size() == h.words[1])) return &h;
    return nullptr;
}

// ---------------------------------------------------------- every object

bool Key(const words_t& w, block_t& b)
{
    float n[7] = {};
    if (!Numbers(w, 1, 7, n, b.p, 3)) return false;
    // Duration, position and three angles. Angles left out are 0 because the array starts zeroed.
    b.obj->keys.push_back({n[0], {n[1], n[2], n[3], n[4] * kDeg, n[5] * kDeg, n[6] * kDeg}});
    return n[0] >= 0 || b.p.Fail("a key's duration must not be negative");
}

bool Parent(const words_t& w, block_t& b)
{
    // Just the name is kept, so a parent may stand further down the description. ValidateSceneDesc
    // looks it up once the scene is complete.
    b.obj->parent = w[1];
    return true;
}

constexpr handler_t kEveryObject[] = {{"key", {}, Key}, {"parent", {2}, Parent}};

// The position of every object but a model. A shadow link and a bump have
// none: the numbers are read, then the line is refused.
bool At(const words_t& w, block_t& b)
{
    float n[3];
    if (!Numbers(w, 1, 3, n, b.p)) return false;
    if (b.obj->kind == OBJ_SHADOWLINK || b.obj->kind == OBJ_BUMP)
        return b.p.Fail("'" + w[0] + "' does not belong in " + objnames[b.obj->kind]);
    std::copy(n, n + 3, b.obj->at);
    return true;
}

constexpr handler_t kPlacedObject[] = {{"at", {}, At}, {"pos", {}, At}};

// ---------------------------------------------------------------- model

bool Box(const words_t& w, block_t& b)
{
    float n[3];
    if (!Numbers(w, 1, 3, n, b.p) || !Positive(std::min({n[0], n[1], n[2]}), "box sizes", b.p)) return false;
    GenBox(b.model, n[0], n[1], n[2]);
    return true;
}

bool Sphere(const words_t& w, block_t& b)
{
    float n[3];
    if (!Numbers(w, 1, 3, n, b.p) || !Positive(n[0], "the radius", b.p)) return false;
    // The range is tested on the floats, before the conversion to int, so the conversion cannot
    // overflow. It drops fractions: 8.9 segments become 8.
    if (!(n[1] >= 3 && n[2] >= 2 && n[1] <= 256 && n[2] <= 256))
        return b.p.Fail("sphere needs 3..256 segments and 2..256 rings");
    GenSphere(b.model, n[0], int(n[1]), int(n[2]));
    return true;
}

bool Torus(const words_t& w, block_t& b)
{
    float n[4];
    if (!Numbers(w, 1, 4, n, b.p) || !Positive(std::min(n[0], n[1]), "the radii", b.p)) return false;
    if (!(n[2] >= 3 && n[3] >= 3 && n[2] <= 256 && n[3] <= 256))
        return b.p.Fail("torus needs 3..256 segments and sides");
    GenTorus(b.model, n[0], n[1], int(n[2]), int(n[3]));
    return true;
}

// "plane W D NX NZ" and "heightfield W D NX NZ HEIGHT SEED".
bool Plane(const words_t& w, block_t& b)
{
    float n[6] = {};  // a plane: height 0, seed 0
    if (!Numbers(w, 1, w[0] == "plane" ? 4 : 6, n, b.p) || !Positive(std::min(n[0], n[1]), "plane sizes", b.p))
        return false;
    // The upper limit means 171 x 171 = 29241 vertices for one plane. The model's total is checked
    // against MAX_VERTS later.
    if (!(n[2] >= 1 && n[3] >= 1 && n[2] <= 170 && n[3] <= 170)) return b.p.Fail("a plane needs 1..170 cells each way");
    GenPlane(b.model, n[0], n[1], int(n[2]), int(n[3]), n[4], int(n[5]));
    return true;
}

bool Cylinder(const words_t& w, block_t& b)
{
    float n[3];
    if (!Numbers(w, 1, 3, n, b.p) || !Positive(std::min(n[0], n[1]), "cylinder sizes", b.p)) return false;
    if (!(n[2] >= 3 && n[2] <= 256)) return b.p.Fail("cylinder needs 3..256 segments");
    GenCylinder(b.model, n[0], n[1], int(n[2]));
    return true;
}

// "obj FILE [SCALE]": FILE from the description's folder unless absolute.
bool Obj(const words_t& w, block_t& b)
{
    float scale = 1;
    // The handler table lets through two or three words, so a third is the scale. A negative one
    // is accepted: it mirrors the mesh through its origin and so also reverses the turn of its
    // faces, which "flip" turns back.
    if (w.size() == 3 &&
        !(Numbers(w, 2, 1, &scale, b.p) && (scale != 0 || b.p.Fail("the scale of a mesh must not be 0"))))
        return false;
    std::string why;
    const std::string path = w[1].starts_with('/') ? w[1] : b.p.base_dir + "/" + w[1];
    bool no_uv = false;
    if (!LoadObj(b.model, path, scale, no_uv, why)) return b.p.Fail(why);
    // The first such mesh is enough for the warning, which CloseBlock writes because a mapping
    // line may still follow.
    if (no_uv && b.model.mesh_without_uv.empty()) {
        b.model.mesh_without_uv = w[1];
        b.model.mesh_line = b.p.line;
    }
    return true;
}

// Replaces the offset before it rather than adding to it.
bool Offset(const words_t& w, block_t& b) { return Numbers(w, 1, 3, b.model.offset, b.p); }

bool Texture(const words_t& w, block_t& b)
{
    b.model.texture = w[1];
    // A "texture" line without a second name clears a map set by an earlier one. A model has one
    // texture and one map, and the last line decides.
    b.model.map = w.size() == 3 ? w[2] : "";
    return true;
}

bool TexSize(const words_t& w, block_t& b)
{
    float n[2];
    if (!Numbers(w, 1, 2, n, b.p)) return false;
    b.model.tex_w = int(n[0]);
    b.model.tex_h = int(n[1]);
    // Tested after the fraction is dropped, so a size of 0.5 counts as 0 and is refused.
    return (b.model.tex_w > 0 && b.model.tex_h > 0) || b.p.Fail("texture sizes must be positive");
}

// "mapping KIND [REPEAT_S REPEAT_T]".
bool Mapping(const words_t& w, block_t& b)
{
    const std::string& m = w[1];
    b.model.mapping = m == "planar"        ? mapping_t::planar
                      : m == "spherical"   ? mapping_t::spherical
                      : m == "cylindrical" ? mapping_t::cylindrical
                                           : mapping_t::none;
    if (b.model.mapping == mapping_t::none)
        return b.p.Fail("mapping is planar, spherical or cylindrical, not '" + m + "'");
    float n[2];
    if (w.size() == 4) {
        if (!Numbers(w, 2, 2, n, b.p)) return false;
        b.model.repeat_s = n[0];
        b.model.repeat_t = n[1];
    }
    return true;
}

bool Flags(const words_t& w, block_t& b)
{
    for (size_t i = 1; i < w.size(); ++i) {
        const flag_name_t* f = nullptr;
        for (const flag_name_t& ff : kFlagNames)
            if (w[i] == ff.name) f = &ff;
        if (!f) return b.p.Fail("unknown face flag '" + w[i] + "'");
        // Flags add up over several words and several lines, and no line takes one away.
        b.model.flags |= f->bit;
    }
    return true;
}

bool Flip(const words_t&, block_t& b)
{
    // Keeps the corners in the order they were built, where FinishModel would otherwise reverse
    // them, so the faces show from the inside, as for a dome around the camera.
    b.model.flip = true;
    return true;
}

constexpr handler_t kModel[] = {
    {"box", {}, Box},         {"sphere", {}, Sphere},       {"torus", {}, Torus},
    {"plane", {}, Plane},     {"heightfield", {}, Plane},   {"cylinder", {}, Cylinder},
    {"obj", {2, 3}, Obj},     {"offset", {}, Offset},       {"texture", {2, 3}, Texture},
    {"texsize", {}, TexSize}, {"mapping", {2, 4}, Mapping}, {"flags", {}, Flags},
    {"flip", {1}, Flip},
};

// ------------------------------------------------------ the other kinds

bool Light(const words_t& w, block_t& b) { return Int(w[1], b.obj->lightkind, b.p) && Int(w[2], b.obj->strength, b.p); }

// Int checks just that the word is a whole number. The ranges of the particle type, the count and
// the shadow mode are tested in ValidateSceneDesc.
bool ParticleType(const words_t& w, block_t& b) { return Int(w[1], b.obj->particle_kind, b.p); }
bool ParticleCount(const words_t& w, block_t& b) { return Int(w[1], b.obj->count, b.p); }
bool Dir(const words_t& w, block_t& b) { return Numbers(w, 1, 3, b.obj->dir, b.p); }
bool Mode(const words_t& w, block_t& b) { return Int(w[1], b.obj->mode, b.p); }
bool Scale(const words_t& w, block_t& b) { return Numbers(w, 1, 1, &b.obj->scale, b.p); }
bool Zoom(const words_t& w, block_t& b) { return Numbers(w, 1, 1, &b.obj->zoom, b.p); }

bool Target(const words_t& w, block_t& b)
{
    b.obj->target = w[1];
    return true;
}

bool Shadow(const words_t& w, block_t& b)
{
    b.obj->shadow = w[1];
    return true;
}

bool Model(const words_t& w, block_t& b)
{
    b.obj->model = w[1];
    return true;
}

bool Angles(const words_t& w, block_t& b)
{
    float n[3];
    if (!Numbers(w, 1, 3, n, b.p)) return false;
    // Uses the same field as a particle's "dir", but in radians, whereas the particle's numbers
    // are stored as written.
    for (int i = 0; i < 3; ++i) b.obj->dir[i] = n[i] * kDeg;
    return true;
}

constexpr handler_t kSun[] = {{"light", {3}, Light}};
constexpr handler_t kParticle[] = {{"type", {2}, ParticleType}, {"count", {2}, ParticleCount}, {"dir", {}, Dir}};
constexpr handler_t kShadow[] = {{"mode", {2}, Mode}, {"scale", {}, Scale}, {"target", {2}, Target}};
constexpr handler_t kShadowLink[] = {{"target", {2}, Target}, {"shadow", {2}, Shadow}};
constexpr handler_t kBump[] = {{"model", {2}, Model}};
constexpr handler_t kZShadow[] = {{"angles", {}, Angles}, {"zoom", {}, Zoom}};

// --------------------------------------------------------------- camera

bool CameraKey(const words_t& w, block_t& b)
{
    float n[4];
    if (!Numbers(w, 1, 4, n, b.p)) return false;
    // The 0 is the roll, which position keys do not have; it comes with the target keys, and
    // WriteKeyframeFile writes it for those alone.
    b.out.camera.push_back({n[0], n[1], n[2], n[3], 0});
    return true;
}

bool CameraTarget(const words_t& w, block_t& b)
{
    float n[5] = {};  // the roll may be left out: 0
    if (!Numbers(w, 1, 5, n, b.p, 1)) return false;
    b.out.target.push_back({n[0], n[1], n[2], n[3], n[4] * kDeg});
    return true;
}

constexpr handler_t kCamera[] = {{"key", {}, CameraKey}, {"target", {}, CameraTarget}};

// The word that opens an object's block, its kind and the lines of its kind.
struct kind_name_t {
    const char* word;
    int32_t kind;
    std::span<const handler_t> lines;
};

// OpenBlock searches this by word and BlockLine by kind. A kind added here also needs its cases in
// ValidateSceneDesc and WriteSceneFile, whose default branches pass over unknown kinds silently.
constexpr kind_name_t kKinds[] = {
    {"model", OBJ_MODEL, kModel},
    {"sun", OBJ_SUN, kSun},
    {"particle", OBJ_PARTICLE, kParticle},
    {"shadow", OBJ_SHADOW, kShadow},
    {"shadowlink", OBJ_SHADOWLINK, kShadowLink},
    {"bump", OBJ_BUMP, kBump},
    {"zshadow", OBJ_ZSHADOW, kZShadow},
};

// A line outside any block: "camera", or an object's kind and name.
bool OpenBlock(const words_t& w, parser_t& p, scene_desc_t& out, desc_object_t*& obj, bool& in_camera)
{
    if (w[0] == "camera" && w.size() == 1) {
        in_camera = true;
        return true;
    }
    const kind_name_t* k = nullptr;
    for (const kind_name_t& kk : kKinds)
        if (w[0] == kk.word) k = &kk;
    if (!k)
        return p.Fail("expected an object (model, sun, particle, shadow, shadowlink, bump, zshadow) or camera, not '" +
                      w[0] + "'");
    if (w.size() != 2) return p.Fail("'" + w[0] + "' takes a name");
    // Names must differ across all kinds, because parents, targets and models are looked up by
    // name alone.
    for (const desc_object_t& o : out.objects)
        if (o.name == w[1]) return p.Fail("a second object named '" + w[1] + "'");
    out.objects.push_back({});
    // The pointer into the vector holds while the block is open: objects are added just here, and
    // no new block can open before "end" has cleared obj.
    obj = &out.objects.back();
    obj->line = p.line;
    obj->name = w[1];
    obj->kind = k->kind;
    return true;
}

// "end": a model's faces are made from what its block collected.
bool CloseBlock(block_t& b)
{
    if (!b.obj || b.obj->kind != OBJ_MODEL) return true;
    const model_build_t& m = b.model;
    // From here on a parsed model has at least one face, and ValidateSceneDesc relies on that when
    // it reads faces[0].
    if (m.tris.empty()) return b.p.Fail("model '" + b.obj->name + "' has no faces");
    // Decided at the end of the block because the mapping line may stand after the mesh. It is a
    // warning, and the model is still built.
    if (!m.mesh_without_uv.empty() && m.mapping == mapping_t::none)
        b.out.warnings.push_back("line " + std::to_string(m.mesh_line) + ": model '" + b.obj->name + "': mesh " +
                                 m.mesh_without_uv +
                                 " has no texture coordinates (vt) and the model no mapping line: "
                                 "its faces show one colour of the texture");
    FinishModel(b.model, *b.obj);
    return true;
}

// Any other line inside a block: the lines every object takes, then those of
// its kind.
bool BlockLine(const words_t& w, block_t& b)
{
    if (!b.obj) {
        if (const handler_t* h = Find(kCamera, w)) return h->run(w, b);
        return b.p.Fail("camera takes 'key DUR X Y Z' and 'target DUR X Y Z [ROLL]', not '" + w[0] + "'");
    }
    const int32_t kind = b.obj->kind;
    const handler_t* h = Find(kEveryObject, w);
    // Models are kept away from "at" and "pos", so these words get the message for models; their
    // shapes are moved by "offset".
    if (!h && kind != OBJ_MODEL) h = Find(kPlacedObject, w);
    for (const kind_name_t& k : kKinds)
        if (!h && k.kind == kind) h = Find(k.lines, w);
    if (h) return h->run(w, b);
    if (kind == OBJ_MODEL) return b.p.Fail("a model does not take '" + w[0] + "'");
    return b.p.Fail("'" + w[0] + "' does not belong in " + objnames[kind]);
}

// The textures the models name, as the outro's loader will meet them beside
// the description: one whose sides are not powers of two is scaled to them.
void WarnTextureSizes(const std::string& base_dir, scene_desc_t& out)
{
    // The folder's files by name, letter case aside, as the magazine finds them.
    std::map<std::string, std::string> files;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list, and so no warnings,
    // instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(PathFromText(base_dir), ec)) {
        std::string name = TextFromPath(e.path().filename());
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        // If two file names differ in letter case alone, the first one met is kept.
        files.emplace(name, TextFromPath(e.path()));
    }
    std::set<std::string> seen;
    for (const desc_object_t& o : out.objects)
        for (const desc_face_t& f : o.faces) {
            // The faces of a model repeat its texture name, so the set lets each spelling through
            // once, and the warning names the first model that uses it.
            if (f.texname.empty() || !seen.insert(f.texname).second) continue;
            std::string key = f.texname + ".bmp";
            for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
            const auto found = files.find(key);
            std::vector<uint8_t> bytes;
            int32_t w = 0, h = 0;
            // A texture that is missing, unreadable or no known picture is passed over without a
            // word; this function speaks about sizes alone.
            if (found == files.end() || ReadPlainFile(found->second.c_str(), &bytes) != PLAIN_READ_OK ||
                !PictureSizeFromBytes(bytes, &w, &h))
                continue;
            int dw = w, dh = h;
            TextureDrawSize(w, h, &dw, &dh);
            if (dw == w && dh == h) continue;
            out.warnings.push_back("line " + std::to_string(o.line) + ": model '" + o.name + "': texture " + f.texname +
                                   ".bmp is " + std::to_string(w) + " x " + std::to_string(h) +
                                   ": sides not powers of two, so the outro scales it to " + std::to_string(dw) +
                                   " x " + std::to_string(dh));
        }
}

}  // namespace

bool ParseSceneDesc(std::string_view text, const std::string& base_dir, scene_desc_t& out, std::string& error)
{
    parser_t p{text, base_dir, 0, {}};
    // Clears the result first, so what the caller had in it is gone even if the parse fails.
    out = {};
    desc_object_t* obj = nullptr;
    model_build_t model;
    bool in_camera = false;
    std::istringstream in{std::string(text)};
    for (std::string raw; std::getline(in, raw);) {
        ++p.line;
        // A comment may start anywhere in a line, so no name or file name can contain "#".
        if (const size_t hash = raw.find('#'); hash != std::string::npos) raw.resize(hash);
        std::istringstream ls(raw);
        words_t w;
        // Splits at white space, which also drops the carriage return of a Windows line end. Names
        // therefore cannot contain spaces.
        for (std::string word; ls >> word;) w.push_back(word);
        if (w.empty()) continue;
        bool ok = true;
        if (!obj && !in_camera) {
            ok = OpenBlock(w, p, out, obj, in_camera);
            // A fresh builder for each block, so no vertices, flags or offset carry over from the
            // model before.
            model = model_build_t{};
        } else {
            block_t b{p, out, obj, model};
            // An "end" with further words is not taken as the end; it goes to BlockLine, which has
            // no such command and refuses it.
            if (w[0] == "end" && w.size() == 1) {
                ok = CloseBlock(b);
                obj = nullptr;
                in_camera = false;
            } else {
                ok = BlockLine(w, b);
            }
        }
        if (!ok) {
            error = p.error;
            return false;
        }
    }
    // The text ran out inside a block. For a model this means its faces were not made yet, so the
    // scene cannot be used.
    if (obj || in_camera) {
        p.Fail("the last block has no 'end'");
        error = p.error;
        return false;
    }
    WarnTextureSizes(base_dir, out);
    return true;
}

bool ValidateSceneDesc(const scene_desc_t& d, std::string& error)
{
    auto fail = [&](int line, const std::string& why) {
        error = "line " + std::to_string(line) + ": " + why;
        return false;
    };
    if (d.objects.empty()) return fail(0, "the scene has no objects");
    // The object at index MAX_OBJECTS is the first one too many, so the message points at its
    // line.
    if (d.objects.size() > size_t(MAX_OBJECTS))
        return fail(d.objects[MAX_OBJECTS].line, "more than " + std::to_string(MAX_OBJECTS) + " objects");
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < d.objects.size(); ++i) index[d.objects[i].name] = i;
    // Checks that a reference is given, exists and has the right kind, in that order, and on
    // success leaves the object's position in `at`.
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
                // The step limit catches a loop that the object leads into without being part of
                // it. If A has parent B, and B and C are each other's parents, the walk from A
                // does not come back to A and would go on without end.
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
                // Names longer than 14 characters would leave no room for the terminating zero in
                // the 15-byte field.
                if (f.texname.size() >= kNameField || f.mapname.size() >= kNameField)
                    return fail(o.line, "texture names have at most " + std::to_string(kNameField - 1) + " characters");
            }
            // The first face speaks for the model, as FinishModel gives each face the same flags
            // and names.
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
            // The reference has to be resolved first, as the next test reads the model through
            // `at`.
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

// Writes exactly 15 bytes, filled up with zeros: "wall" becomes 4 letters and 11 zeros. It cuts a
// longer name without a word, so the length has to be checked before.
void PutName(std::vector<uint8_t>& b, const std::string& s)
{
    for (size_t i = 0; i < kNameField; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

}  // namespace

std::vector<uint8_t> WriteSceneFile(const scene_desc_t& d)
{
    // The first 16 bytes are filled below, and the rest of the header stays zero.
    std::vector<uint8_t> b(SCENE_HEADER_SIZE, 0);
    std::memcpy(b.data(), "ZO3D", 4);
    const uint32_t head[3] = {0x200, static_cast<uint32_t>(d.objects.size()), SCENE_MARKER};
    std::memcpy(b.data() + 4, head, sizeof head);  // little-endian hosts only, as the format

    // An object's index in the file is its place in the description, so the objects must be
    // written in this same order for the references to hold.
    std::map<std::string, uint32_t> index;
    for (size_t i = 0; i < d.objects.size(); ++i) index[d.objects[i].name] = static_cast<uint32_t>(i);
    for (const desc_object_t& o : d.objects) {
        PutLE32(b, static_cast<uint32_t>(o.kind));
        PutLE32(b, static_cast<uint32_t>(o.keys.size()));
        // The parent's index sits in the low 16 bits under a tag in the high ones: with the parent
        // at index 3 the value is (PARENT_TAG << 16) | 3.
        PutLE32(b, o.parent.empty() ? NO_PARENT : (PARENT_TAG << 16) | index[o.parent]);
        b.insert(b.end(), 24, 0);
        // Keys are stored by channel, not key by key: the first value of every key, then the
        // second of every key, up to the sixth, and the durations last. Two keys give 12 values
        // and 2 durations, 56 bytes.
        for (int c = 0; c < 6; ++c)
            for (const desc_key_t& k : o.keys) PutF32(b, k.value[c]);
        for (const desc_key_t& k : o.keys) PutF32(b, k.dur);
        switch (o.kind) {
        case OBJ_MODEL:
            PutLE32(b, static_cast<uint32_t>(o.pos.size() / 3));
            PutLE32(b, static_cast<uint32_t>(o.faces.size()));
            for (float f : o.pos) PutF32(b, f);
            // A face takes 12 bytes of indices, 24 of coordinates, 30 of names and 4 of flags, 70
            // together, with no padding between faces.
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
            // Both numbers are 16 bits wide in the file, low byte first: 300 is written as 2C 01.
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
            // The lookup throws on an unknown name instead of adding an entry for it, so a scene
            // that was not validated stops here.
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

// Stores each list as its count followed by whole columns. Camera keys have four columns and
// target keys five, and the counts may differ: two camera keys and one target key make 4 + 4 + 32
// + 4 + 20 = 64 bytes.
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
