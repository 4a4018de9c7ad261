// vusk-tool scene FILE.p3d: what a scene file holds, as the engine loads it.
// vusk-tool scene build ...: handed to the scene builder.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/bytes.h"
#include "engine3d/scene.h"
#include "engine3d/textures.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/engine_tool.h"

namespace {

// The offset is in bytes. Copying avoids any demand on alignment, and the word is taken in the
// host's byte order.
uint32_t Word(const zo3d_t& s, int offset)
{
    uint32_t w;
    std::memcpy(&w, s.header + offset, 4);
    return w;
}

// Each object gets one line, built piece by piece; the newline comes at the very end, after the
// details that only models have.
void PrintObject(const zo3d_t& s, int i)
{
    const object3d_t& o = s.objects[i];
    // The kind comes from the file, so its range is checked before it indexes objnames. Anything
    // outside prints as "?".
    std::printf("%3d %-12s keys %-3d ", i, o.kind >= 0 && o.kind < OBJ_KINDS ? objnames[o.kind] : "?",
                static_cast<int>(o.keys));
    if (o.parent == NO_PARENT)
        std::printf("root     ");
    else
        std::printf("parent %-2d", ParentIndex(o));
    if (o.kind == OBJ_MODEL && o.data) {
        const model_t* m = static_cast<const model_t*>(o.data);
        // The flags shown are those of the first face alone.
        std::printf(" verts %d faces %d flags %s", static_cast<int>(m->nverts), static_cast<int>(m->nfaces),
                    FaceFlagNames(m->faces[0].flags).c_str());
        // The first pass lists the faces' textures and the second their maps. Each has its own
        // set, so an index used both ways appears in both lists.
        for (int which = 0; which < 2; which++) {
            std::printf(which ? " maps" : " textures");
            std::set<int> seen;
            for (int k = 0; k < m->nfaces; k++) {
                int idx = which ? m->faces[k].map : m->faces[k].tex;
                // Only the first use of an index is printed: faces with 3, 3, 5, 3 list 3 and then
                // 5.
                if (!seen.insert(idx).second) continue;
                const texture_t& t = textures[idx];
                std::printf(" %s[%d]%dx%d%s", idx == 0 ? "(standard)" : t.name, idx, static_cast<int>(t.width),
                            static_cast<int>(t.height), t.texel_bytes == 1 ? "x8bit" : "");
            }
        }
    }
    std::printf("\n");
}

}  // namespace

int CmdScene(int argc, char** argv)
{
    // Handled before this command's own parsing, which would refuse the builder's options. The
    // shift by one puts "build" where the builder expects its command name.
    if (argc >= 2 && !std::strcmp(argv[1], "build")) return CmdSceneBuild(argc - 1, argv + 1);
    tool_scope_t scope("scene");
    cli_args_t args;
    std::string why;
    if (!ParseArgs(argc, argv, {}, 1, &args, &why)) return UsageError(why);
    if (args.positional.empty()) return UsageError("which scene file?");
    // The scene is read into memory before the folder changes, since a relative path holds only
    // from the starting folder.
    const std::string path = args.positional[0];
    std::vector<uint8_t> file;
    if (ReadPlainFile(path.c_str(), &file) != PLAIN_READ_OK) return ToolFail("cannot read " + path);
    // Textures are looked up as the magazine does: loose files beside the
    // scene, then the archive there.
    if (chdir(DirectoryOf(path).c_str()) != 0) return ToolFail("cannot enter the folder of " + path);
    pfsetarchive("vusk.dat");
    // The listing needs only the texture table, which start-up fills first:
    // a folder without the flare sprite can still be listed. What the engine
    // says goes into the messages below, where it explains something.
    stdout_capture_t capture;
    const int engine = InitEngine(640, 480);
    // Ending the capture here keeps the start-up's words apart from the loader's, so each can
    // explain its own failure.
    const std::string engine_said = capture.End();
    // Being static, the scene starts out zeroed before the loader fills it.
    static zo3d_t scene;
    stdout_capture_t load_capture;
    const int ok = LoadSceneFromMemory(&scene, file);
    const std::string load_said = load_capture.End();
    if (!ok) {
        FreeScene(&scene);
        FreeEngine();
        // The size test comes first, so a file shorter than four bytes is never compared beyond
        // its end. The message then prefers the plainest reason: wrong magic, else the loader's
        // own words, else "damaged".
        const bool magic = file.size() >= 4 && !std::memcmp(file.data(), "ZO3D", 4);
        return ToolFail(path + " does not load: " +
                        (!magic              ? std::string("not a scene file (it does not begin with ZO3D)")
                         : load_said.empty() ? std::string("damaged")
                                             : load_said));
    }
    if (!engine)
        ToolSay("textures listed without the engine's start-up" +
                (engine_said.empty() ? "" : " (" + engine_said + ")"));
    uint32_t version = Word(scene, 4);
    // The magic has no terminating zero, hence the limit of four characters. The other words are
    // read at fixed byte offsets in the header.
    std::printf("%s: magic %.4s version 0x%x objects %d marker 0x%08x reserved 0x%x 0x%x 0x%x\n", path.c_str(),
                reinterpret_cast<const char*>(scene.header), version, static_cast<int>(SceneCount(scene)),
                Word(scene, 12), Word(scene, 16), Word(scene, 20), Word(scene, 24));
    for (int i = 0; i < SceneCount(scene); i++) PrintObject(scene, i);
    FreeScene(&scene);
    FreeEngine();
    return 0;
}
