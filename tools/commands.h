// vusk-tool commands. Each takes the arguments after the command name
// (argv[0] is the command name) and returns the process exit status.
#pragma once

int CmdPack(int argc, char** argv);     // pack [-o FILE] DIR
int CmdList(int argc, char** argv);     // list FILE
int CmdExtract(int argc, char** argv);  // extract FILE [-C DIR] [NAME...]
int CmdLzrw3(int argc, char** argv);    // lzrw3 compress|decompress IN OUT
int CmdImage(int argc, char** argv);    // image FILE [-o OUT.png] [--archive F] [--8bit]
int CmdPlay(int argc, char** argv);     // play FILE.xm [--wav OUT] [--seconds N] [--sfx F]
int CmdProof(int argc, char** argv);    // proof [--menu] [-o DIR] [--dir DIR]
int CmdLint(int argc, char** argv);     // lint [--dir DIR]
int CmdScene(int argc, char** argv);    // scene FILE.p3d | scene build DESC -o OUT.p3d
int CmdCamera(int argc, char** argv);   // camera FILE.pkf --at T[,T...]
int CmdOutro(int argc, char** argv);    // outro [--dir D] --at T[,T...] -o DIR
int CmdSceneBuild(int argc, char** argv);  // scene build ...: called by CmdScene
int CmdGen(int argc, char** argv);      // gen ...: the sample issue's asset generators
int CmdTexture(int argc, char** argv);  // texture ...: procedural textures

// Commands not built yet answer with this.
int CmdNotYet(const char* name);
