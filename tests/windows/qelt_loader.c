/* Loads qelt.dll the way a C application does, finds its entry points by
   name, decodes ECU responses, and looks faults up in a copy of the fault database given as
   argument, placed in a folder whose name is not ASCII and passed to the
   library in the ANSI code page. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "qelt.h"

/* These types must agree with the declarations in qelt.h. GetProcAddress returns an untyped
   address, so the compiler cannot notice a mismatch, which would only show as a bad call at run
   time. */
typedef bool (*ConnectFn)(const char*, const char*, const char*, const char*);
typedef bool (*DisconnectFn)(void);
typedef bool (*GetInfosDefautsFn)(int32_t, short, S_InfoDefaut*);
/* The int is the length of the response in bytes and the short the number of slots; the last
   argument receives one status byte per decoded DTC. */
typedef short (*DecodeUdsFn)(const unsigned char*, int, S_InfoDefaut*, short, unsigned char*);
typedef short (*DecodeObdFn)(const unsigned char*, int, S_InfoDefaut*, short);
typedef const char* (*LastErrorFn)(void);

static int failures = 0;
static int checks = 0;

/* Records a failure and carries on, so one run reports as many as possible. A caller that cannot
   continue has to test the condition again and leave by itself. */
static void check(bool ok, const char* what) {
    ++checks;
    if (!ok) {
        ++failures;
        printf("FAILED: %s\n", what);
    }
}

/* Returns a generic function pointer, which the caller must cast to the exact type before calling.
   The name doubles as the message when the export is missing. */
static void (*entry(HMODULE dll, const char* name))(void) {
    FARPROC address = GetProcAddress(dll, name);
    check(address != NULL, name);
    return (void (*)(void))address;
}

/* The folder name in the given code page; false when a character does not exist there. */
static bool narrow(UINT codePage, const wchar_t* wide, char* out, int size) {
    BOOL lossy = FALSE;
    /* WideCharToMultiByte fails for UTF-8 if it is given a place to report substituted characters,
       so NULL is passed there and lossy stays FALSE. */
    BOOL* const lossyOut = codePage == CP_UTF8 ? NULL : &lossy;
    /* The length -1 converts the terminator too, so out is a complete string. A result of 0 means
       failure, for example a buffer that is too small. */
    return WideCharToMultiByte(codePage, 0, wide, -1, out, size, NULL, lossyOut) > 0 && !lossy;
}

static bool startsWith(const char* text, const char* start) { return strncmp(text, start, strlen(start)) == 0; }

static bool hasHighByte(const char* text) {
    for (; *text != '\0'; ++text) {
        /* Plain char can be signed, in which case a byte such as 0xE9 would be negative and never
           reach 0x80 without the cast. */
        if ((unsigned char)*text >= 0x80) {
            return true;
        }
    }
    return false;
}

static void slot(S_InfoDefaut* s, const char* codeMethode) {
    /* Clearing first gives strncpy its terminator, as it copies at most size - 1 characters, and
       sets label, status and type to the empty values expected of an unknown fault. */
    memset(s, 0, sizeof *s);
    strncpy(s->codeMethode, codeMethode, sizeof s->codeMethode - 1);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        printf("usage: qelt_loader FAULT_DB\n");
        return 2;
    }
    HMODULE dll = LoadLibraryA("qelt.dll");
    check(dll != NULL, "LoadLibraryA(qelt.dll)");
    if (dll == NULL) {
        return 1;
    }
    ConnectFn connect = (ConnectFn)entry(dll, "QELT_Connect");
    DisconnectFn disconnect = (DisconnectFn)entry(dll, "QELT_Disconnect");
    GetInfosDefautsFn getInfos = (GetInfosDefautsFn)entry(dll, "QELT_GetInfosDefauts");
    LastErrorFn lastError = (LastErrorFn)entry(dll, "QELT_LastError");
    GetInfosDefautsFn getInfosEcu = (GetInfosDefautsFn)entry(dll, "QELT_GetInfosDefautsEcu");
    DecodeUdsFn decodeUds = (DecodeUdsFn)entry(dll, "QELT_DecodeUdsResponse");
    DecodeObdFn decodeObd = (DecodeObdFn)entry(dll, "QELT_DecodeObdResponse");
    /* Tested after all the lookups, so every missing export is reported before the program gives
       up. */
    if (connect == NULL || disconnect == NULL || getInfos == NULL || lastError == NULL || getInfosEcu == NULL ||
        decodeUds == NULL || decodeObd == NULL) {
        return 1;
    }

    /* A fresh folder holding "Défauts\faults.db". */
    wchar_t temp[MAX_PATH];
    wchar_t folder[MAX_PATH];
    wchar_t file[MAX_PATH];
    wchar_t source[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    /* GetTempPathW ends its result with a backslash, so none is added here. The process id keeps
       simultaneous runs apart. */
    swprintf(folder, MAX_PATH, L"%lsqelt-loader-%lu", temp, GetCurrentProcessId());
    /* The result needs no check: if this folder is missing, creating the inner one below fails and
       is reported. */
    CreateDirectoryW(folder, NULL);
    /* The trailing backslash lets the file name be appended directly. */
    wcscat(folder, L"\\D\u00e9fauts\\");
    check(CreateDirectoryW(folder, NULL) != 0, "create the folder");
    swprintf(file, MAX_PATH, L"%lsfaults.db", folder);
    MultiByteToWideChar(CP_ACP, 0, argv[1], -1, source, MAX_PATH);
    /* TRUE makes the copy fail if the file already exists, so a leftover database is not silently
       used. */
    check(CopyFileW(source, file, TRUE) != 0, "copy the fault database");

    char ansi[MAX_PATH * 2];
    char utf8[MAX_PATH * 4];
    printf("ANSI code page %u\n", GetACP());
    /* Without a byte above 0x7F the name would be the same in every code page, and the connection
       below would prove nothing about the conversion. */
    check(narrow(CP_ACP, folder, ansi, sizeof ansi) && hasHighByte(ansi),
          "the folder name is non-ASCII text of the ANSI code page");
    check(narrow(CP_UTF8, folder, utf8, sizeof utf8), "the folder name in UTF-8");

    check(disconnect(), "disconnect before any connection");
    check(connect(ansi, "faults.db", "user", "secret"), "connect with the ANSI folder name");
    S_InfoDefaut slots[3];
    slot(&slots[0], "M1");
    /* The unknown code sits between two known ones, so results written in row order instead of by
       code would land in the wrong slot. */
    slot(&slots[1], "M404");
    slot(&slots[2], "M2");
    check(getInfos(7, 3, slots), "look the faults up");
    check(lastError()[0] == '\0', "no reason after a lookup that worked");
    check(strcmp(slots[0].libelle, "Injector circuit open") == 0 && slots[0].statut == 1 && slots[0].type == 2,
          "the first fault comes back filled");
    check(slots[1].libelle[0] == '\0' && slots[1].statut == 0 && slots[1].type == 0, "an unknown fault stays empty");
    check(strcmp(slots[2].libelle, "Sensor signal low") == 0 && slots[2].statut == 2 && slots[2].type == 1,
          "the third fault comes back filled");
    check(!getInfos(-1, 3, slots), "a negative ECU is refused");
    check(startsWith(lastError(), "QELT_GetInfosDefauts: -1 is not an ECU id"), "the reason names the ECU id");

    /* A UDS and an OBD response, looked up by raw code. */
    static const unsigned char uds[] = {0x59, 0x02, 0xFF, 0x0A, 0x7D, 0x01, 0x2F, 0x12, 0x34, 0x56, 0x08};
    /* The 01 after 43 is the number of DTCs, then 01 71 is the code; the three zeros are padding
       and must not count as further DTCs. */
    static const unsigned char obd[] = {0x43, 0x01, 0x01, 0x71, 0x00, 0x00, 0x00};
    /* Ends after two of the four bytes of its first record. */
    static const unsigned char cut[] = {0x59, 0x02, 0xFF, 0x0A, 0x7D};
    unsigned char statuses[3] = {0};
    check(decodeUds(uds, sizeof uds, slots, 3, statuses) == 2, "decode a UDS response");
    /* The raw code is the three bytes in hex. In the method code the top two bits of 0A, both
       zero, give the letter P, and the third byte becomes the suffix -01. */
    check(strcmp(slots[0].pCode, "0A7D01") == 0 && strcmp(slots[0].codeMethode, "P0A7D-01") == 0 &&
              statuses[0] == 0x2F && statuses[1] == 0x08,
          "the UDS response's DTCs");
    /* Decodes into the slot after the two UDS results, so a single lookup covers both responses. */
    check(decodeObd(obd, sizeof obd, &slots[2], 1) == 1 && strcmp(slots[2].pCode, "0171") == 0,
          "decode an OBD response padded to its frame");
    check(getInfosEcu(7, 3, slots), "look the DTCs up by raw code");
    check(strcmp(slots[0].libelle, "Battery pack degraded") == 0 && slots[0].statut == 2 && slots[0].type == 1,
          "a raw code comes back filled");
    check(slots[1].libelle[0] == '\0', "an unknown raw code stays empty");
    /* This slot held "Sensor signal low" from the first lookup, so the old label must have been
       replaced. */
    check(strcmp(slots[2].libelle, "System too lean") == 0, "the OBD DTC comes back filled");
    check(decodeUds(cut, sizeof cut, slots, 3, statuses) == -1, "a cut response is refused");
    check(disconnect(), "disconnect");

    /* The same folder in UTF-8 is another name in the ANSI code page. */
    if (GetACP() != CP_UTF8) {
        /* In UTF-8 the é is the two bytes C3 A9, which another code page reads as different
           characters. Where the ANSI code page is UTF-8 both names are identical, hence the
           condition. */
        check(!connect(utf8, "faults.db", "", ""), "the UTF-8 bytes do not name the folder");
        check(startsWith(lastError(), "no such database file: "), "the reason names the missing file");
        disconnect();
    }

    /* Removal goes from the inside out, because RemoveDirectoryW only takes empty folders. The
       connection was closed earlier, so the database file is no longer held open. */
    DeleteFileW(file);
    RemoveDirectoryW(folder);
    *wcsrchr(folder, L'\\') = L'\0';
    *wcsrchr(folder, L'\\') = L'\0';
    /* The first cut took off the trailing backslash and the second the inner folder's name, which
       leaves the outer folder. */
    RemoveDirectoryW(folder);
    /* Comes after the last call into the library: the function pointers and the text from
       lastError are not valid once it is unloaded. */
    FreeLibrary(dll);
    printf("%d passed, %d failed\n", checks - failures, failures);
    return failures == 0 ? 0 : 1;
}
