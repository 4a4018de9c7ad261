// The settings store in the browser: the page's local storage, one entry per
// issue under the address (the folder of its page), holding the
// values as a JSON object of the same names: {"Show setup": 1, "bpp": 32, ...}.
// Storage the browser refuses (a private window, storage turned off) reads
// as empty and keeps nothing, as a store that cannot be written does.
#include <emscripten.h>

#include <string>

#include "platform/settings_store.h"

namespace {

// clang-format off
// The value `name` when the entry holds a number of 32 bits there
// (as a signed number or as the bit pattern of an unsigned one).
EM_JS(int, ReadStoredValue, (const char* name, int32_t* value), {
    try {
        const all = JSON.parse(localStorage.getItem(new URL(".", location.href).href));
        const v = all && typeof all === "object" ? all[UTF8ToString(name)] : undefined;
        if (!Number.isInteger(v) || v < -2147483648 || v > 4294967295) return 0;
        HEAP32[value >> 2] = v | 0;
        return 1;
    } catch (e) {
        return 0;
    }
});

// Merges the JSON object `values` into the entry, keeping its other
// names.
EM_JS(int, WriteStoredValues, (const char* values), {
    try {
        const key = new URL(".", location.href).href;
        let all = {};
        try {
            const old = JSON.parse(localStorage.getItem(key));
            if (old && typeof old === "object" && !Array.isArray(old)) all = old;
        } catch (e) {
        }
        Object.assign(all, JSON.parse(UTF8ToString(values)));
        localStorage.setItem(key, JSON.stringify(all));
        return 1;
    } catch (e) {
        return 0;
    }
});
// Whether the storage takes an entry now: one written and taken away again.
EM_JS(int, StorageWritable, (), {
    try {
        const key = new URL(".", location.href).href + "#probe";
        localStorage.setItem(key, "1");
        localStorage.removeItem(key);
        return 1;
    } catch (e) {
        return 0;
    }
});
// clang-format on

constexpr const char* REFUSED = "the browser's local storage: refused (storage turned off, or full)";

std::string JsonName(const char* name)
{
    std::string out = "\"";
    for (const char* c = name; *c; ++c) {
        if (*c == '"' || *c == '\\') out += '\\';
        if (static_cast<unsigned char>(*c) >= 0x20) out += *c;
    }
    return out + "\"";
}

}  // namespace

int SettingsStoreRead(const char* name, int32_t* value) { return name && ReadStoredValue(name, value) ? 1 : 0; }

int SettingsStoreWrite(std::span<const settings_value_t> values, std::string* why)
{
    std::string json = "{";
    for (const settings_value_t& v : values) {
        if (!v.name) continue;
        if (json.size() > 1) json += ", ";
        json += JsonName(v.name) + ": " + std::to_string(v.value);
    }
    if (WriteStoredValues((json + "}").c_str())) return 1;
    if (why) *why = REFUSED;
    return 0;
}

int SettingsStoreWritable(std::string* why)
{
    if (StorageWritable()) return 1;
    if (why) *why = REFUSED;
    return 0;
}
