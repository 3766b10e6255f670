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

#endif
