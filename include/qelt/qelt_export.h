#ifndef QELT_EXPORT_H
#define QELT_EXPORT_H

/* Marks what the library exports; everything else stays hidden. */
#if defined(_WIN32)
#if defined(QELT_BUILDING)
#define QELT_API __declspec(dllexport)
#else
#define QELT_API __declspec(dllimport)
#endif
#else
#define QELT_API __attribute__((visibility("default")))
#endif

/* The C functions are cdecl on Windows whatever the caller's compiler takes
   by default (MSVC's /Gz makes it stdcall): the DLL exports them so. */
#if defined(_WIN32)
#define QELT_CDECL __cdecl
#else
#define QELT_CDECL
#endif

#endif
