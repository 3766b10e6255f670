// Entry routine of qelt.dll: loading and unloading do no work.
// Built for Windows only; the guard keeps host-side tools that read every source quiet.
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/) { return TRUE; }
#endif
