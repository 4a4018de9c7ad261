// Test helper: a TrueType font of a few hundred bytes, written by the test.
// Glyph 1 is a bar (an 'I') 200 units wide and 700 high, mapped from 'I';
// glyph 2 is an empty space mapped from ' '; 1000 units to the em.
//
// With `variable` it has a weight axis (wght 100..400..900) and an italic
// axis (ital 0..1), the named instances Regular, Bold, Italic and Bold
// Italic, and glyph variations: at wght 900 the bar is 200 units wider (and
// advances 200 more); at ital 1 its top edge leans 300 units to the right.
// With `unicode` false its only character map is Mac Roman (1/0).
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/builders.h"

namespace tinyfont {

using Bytes = std::vector<uint8_t>;

// TrueType is big-endian.
inline void U16(Bytes& b, uint32_t v) { support::PutBE16(b, v); }
inline void U32(Bytes& b, uint32_t v) { support::PutBE32(b, v); }

inline Bytes Font(bool variable, bool unicode = true)
{
    struct table_t {
        const char* tag;
        Bytes data;
    };
    std::vector<table_t> tables;
    const int glyphs = 3;

    // The bar's outline: four on-curve points, clockwise from the bottom left.
    const int px[4] = {100, 100, 300, 300}, py[4] = {0, 700, 700, 0};
    Bytes glyf;
    U16(glyf, 1);  // one contour
    U16(glyf, 100);
    U16(glyf, 0);
    U16(glyf, 300);
    U16(glyf, 700);
    U16(glyf, 3);                                      // last point of the contour
    U16(glyf, 0);                                      // no instructions
    for (int i = 0; i < 4; ++i) glyf.push_back(0x01);  // on curve, 16-bit deltas
    for (int i = 0, last = 0; i < 4; last = px[i], ++i) U16(glyf, uint32_t(int16_t(px[i] - last)) & 0xFFFF);
    for (int i = 0, last = 0; i < 4; last = py[i], ++i) U16(glyf, uint32_t(int16_t(py[i] - last)) & 0xFFFF);
    const uint32_t bar_len = uint32_t(glyf.size());

    Bytes head;
    U32(head, 0x00010000);
    U32(head, 0x00010000);
    U32(head, 0);  // checksum adjustment (not checked)
    U32(head, 0x5F0F3CF5);
    U16(head, 0x000B);                         // baseline at 0, integer ppem, instructions may alter advance
    U16(head, 1000);                           // units per em
    for (int i = 0; i < 4; ++i) U32(head, 0);  // created, modified
    U16(head, 100);
    U16(head, 0);
    U16(head, 300);
    U16(head, 700);
    U16(head, 0);  // mac style
    U16(head, 8);  // lowest ppem
    U16(head, 2);
    U16(head, 0);  // short loca
    U16(head, 0);
    tables.push_back({"head", head});

    Bytes hhea;
    U32(hhea, 0x00010000);
    U16(hhea, 800);
    U16(hhea, uint32_t(-200) & 0xFFFF);
    U16(hhea, 0);
    U16(hhea, 400);  // advance max
    U16(hhea, 0);
    U16(hhea, 0);
    U16(hhea, 300);
    U16(hhea, 1);
    U16(hhea, 0);
    U16(hhea, 0);
    for (int i = 0; i < 4; ++i) U16(hhea, 0);
    U16(hhea, 0);
    U16(hhea, glyphs);  // metrics for every glyph
    tables.push_back({"hhea", hhea});

    Bytes maxp;
    U32(maxp, 0x00010000);
    U16(maxp, glyphs);
    U16(maxp, 4);  // points
    U16(maxp, 1);  // contours
    U16(maxp, 0);
    U16(maxp, 0);
    U16(maxp, 2);                                            // zones
    for (int i = 0; i < 8; ++i) U16(maxp, i == 4 ? 64 : 0);  // stack elements 64, the rest 0
    tables.push_back({"maxp", maxp});

    Bytes hmtx;
    const int advance[3] = {500, 400, 250}, lsb[3] = {0, 100, 0};
    for (int g = 0; g < glyphs; ++g) {
        U16(hmtx, uint32_t(advance[g]));
        U16(hmtx, uint32_t(lsb[g]));
    }
    tables.push_back({"hmtx", hmtx});

    Bytes loca;  // glyph 0 and 2 empty; offsets / 2
    U16(loca, 0);
    U16(loca, 0);
    U16(loca, bar_len / 2);
    U16(loca, bar_len / 2);
    tables.push_back({"loca", loca});
    tables.push_back({"glyf", glyf});

    // cmap format 4: ' ' -> 2, 'I' -> 1, and the closing 0xFFFF segment.
    Bytes sub;
    const uint16_t start[3] = {0x20, 0x49, 0xFFFF}, delta[3] = {uint16_t(2 - 0x20), uint16_t(1 - 0x49), 1};
    U16(sub, 4);
    U16(sub, 16 + 8 * 3);
    U16(sub, 0);
    U16(sub, 6);  // segments x 2
    U16(sub, 4);
    U16(sub, 1);
    U16(sub, 2);
    for (uint16_t s : start) U16(sub, s);  // end codes = start codes
    U16(sub, 0);
    for (uint16_t s : start) U16(sub, s);
    for (uint16_t d : delta) U16(sub, d);
    for (int i = 0; i < 3; ++i) U16(sub, 0);
    Bytes cmap;
    U16(cmap, 0);
    U16(cmap, 1);
    U16(cmap, unicode ? 3 : 1);
    U16(cmap, unicode ? 1 : 0);
    U32(cmap, 12);
    cmap.insert(cmap.end(), sub.begin(), sub.end());
    tables.push_back({"cmap", cmap});

    if (variable) {
        Bytes fvar;
        U16(fvar, 1);
        U16(fvar, 0);
        U16(fvar, 16);  // axes follow the header
        U16(fvar, 2);
        U16(fvar, 2);  // axes
        U16(fvar, 20);
        U16(fvar, 4);  // instances
        U16(fvar, 4 + 4 * 2);
        auto axis = [&](const char* tag, int mn, int def, int mx) {
            for (int i = 0; i < 4; ++i) fvar.push_back(uint8_t(tag[i]));
            U32(fvar, uint32_t(mn) << 16);
            U32(fvar, uint32_t(def) << 16);
            U32(fvar, uint32_t(mx) << 16);
            U16(fvar, 0);
            U16(fvar, 256);
        };
        axis("wght", 100, 400, 900);
        axis("ital", 0, 0, 1);
        const int inst[4][2] = {{400, 0}, {700, 0}, {400, 1}, {700, 1}};
        for (int i = 0; i < 4; ++i) {
            U16(fvar, uint32_t(257 + i));
            U16(fvar, 0);
            U32(fvar, uint32_t(inst[i][0]) << 16);
            U32(fvar, uint32_t(inst[i][1]) << 16);
        }
        tables.push_back({"fvar", fvar});

        // gvar: glyph 1 has two tuples over all 8 points (4 + 4 phantom).
        auto packed = [](Bytes& b, const int(&d)[8]) {
            b.push_back(0x40 | 7);  // eight 16-bit deltas
            for (int v : d) U16(b, uint32_t(int16_t(v)) & 0xFFFF);
        };
        const int zero[8] = {};
        const int wght_x[8] = {0, 0, 200, 200, 0, 200, 0, 0};  // right edge and advance
        const int ital_x[8] = {0, 300, 300, 0, 0, 0, 0, 0};    // top edge
        Bytes wght_data, ital_data;
        packed(wght_data, wght_x);
        packed(wght_data, zero);
        packed(ital_data, ital_x);
        packed(ital_data, zero);
        Bytes var;
        U16(var, 0x8000 | 2);  // shared point numbers, two tuples
        U16(var, 4 + 2 * 8);   // serialized data after the two headers
        U16(var, uint32_t(wght_data.size()));
        U16(var, 0x8000);  // embedded peak
        U16(var, 0x4000);  // wght 1.0
        U16(var, 0);
        U16(var, uint32_t(ital_data.size()));
        U16(var, 0x8000);
        U16(var, 0);
        U16(var, 0x4000);  // ital 1.0
        var.push_back(0);  // all points
        var.insert(var.end(), wght_data.begin(), wght_data.end());
        var.insert(var.end(), ital_data.begin(), ital_data.end());
        if (var.size() % 2) var.push_back(0);
        Bytes gvar;
        const uint32_t offsets_end = 20 + 2 * (glyphs + 1);
        U16(gvar, 1);
        U16(gvar, 0);
        U16(gvar, 2);
        U16(gvar, 0);
        U32(gvar, offsets_end);
        U16(gvar, glyphs);
        U16(gvar, 0);
        U32(gvar, offsets_end);
        U16(gvar, 0);
        U16(gvar, 0);
        U16(gvar, uint32_t(var.size() / 2));
        U16(gvar, uint32_t(var.size() / 2));
        gvar.insert(gvar.end(), var.begin(), var.end());
        tables.push_back({"gvar", gvar});
    }

    // The table directory wants its tags in order.
    std::sort(tables.begin(), tables.end(),
              [](const table_t& a, const table_t& b) { return std::string(a.tag) < std::string(b.tag); });
    Bytes out;
    U32(out, 0x00010000);
    U16(out, uint32_t(tables.size()));
    U16(out, 0);
    U16(out, 0);
    U16(out, 0);
    uint32_t at = uint32_t(12 + 16 * tables.size());
    for (const table_t& t : tables) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(t.tag[i]));
        U32(out, 0);  // checksum (not checked)
        U32(out, at);
        U32(out, uint32_t(t.data.size()));
        at += uint32_t((t.data.size() + 3) & ~size_t{3});
    }
    for (const table_t& t : tables) {
        out.insert(out.end(), t.data.begin(), t.data.end());
        out.resize((out.size() + 3) & ~size_t{3}, 0);
    }
    return out;
}

}  // namespace tinyfont
