#ifndef QELTDB_EXPORT_H
#define QELTDB_EXPORT_H

// Marks what the database access library exports; everything else stays hidden.
#if defined(_WIN32)
#if defined(QELTDB_BUILDING)
#define QELTDB_API __declspec(dllexport)
#else
#define QELTDB_API __declspec(dllimport)
#endif
#else
#define QELTDB_API __attribute__((visibility("default")))
#endif

#endif
