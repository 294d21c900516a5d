/* The engine and its character-set module each look for the ICU libraries
 * under a fixed list of some 240 names (libicuuc.so.5_2, libicuuc.so.52,
 * ...) until one opens; a system has one of them, and neither the engine's
 * configuration nor its environment can shorten the list. Every name that is
 * not there costs the dynamic linker a walk of its library folders and a map
 * and unmap of its cache, about two milliseconds of system time on the
 * virtual machines the programs run on: more than half a second for the
 * first attachment of every process that opens a book.
 *
 * This dlopen stands in front of the linker's, in the programs (linked into
 * each program and exported, so that the engine's libraries reach it) and
 * in the tests (preloaded). A bare ICU name is looked for in the folders
 * where this system keeps its libraries (LD_LIBRARY_PATH first, as the
 * linker does); one that is there is opened by its path, as the linker would
 * have found it, and one that is not fails at once with the linker's own
 * message (it is opened by a path that does not exist). Every other call
 * goes to the linker unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef ZK_ICU_DIR
#define ZK_ICU_DIR "/usr/lib"
#endif

static const char* const kFolders[] = {ZK_ICU_DIR, "/lib/" ZK_LIB_ARCH, "/usr/lib/" ZK_LIB_ARCH, "/usr/local/lib",
                                       "/lib", "/usr/lib"};

typedef void* (*DlOpen)(const char*, int);

static DlOpen next_dlopen(void)
{
    static DlOpen next;
    if (!next) next = (DlOpen)dlsym(RTLD_NEXT, "dlopen");
    return next;
}

static int found(char* path, size_t size, const char* folder, size_t length, const char* file)
{
    if (length == 0 || (size_t)snprintf(path, size, "%.*s/%s", (int)length, folder, file) >= size) return 0;
    return access(path, F_OK) == 0;
}

__attribute__((visibility("default"))) void* dlopen(const char* file, int mode)
{
    if (!file || strchr(file, '/') || strncmp(file, "libicu", 6) != 0) return next_dlopen()(file, mode);
    char path[PATH_MAX];
    /* The linker ignores the variable in a program that runs with more
     * rights than its user's; so does this search. */
    const char* list = secure_getenv("LD_LIBRARY_PATH");
    while (list && *list) {
        const size_t length = strcspn(list, ":;");
        if (found(path, sizeof path, list, length, file)) return next_dlopen()(path, mode);
        list += length;
        if (*list) ++list;
    }
    for (size_t i = 0; i < sizeof kFolders / sizeof kFolders[0]; ++i)
        if (found(path, sizeof path, kFolders[i], strlen(kFolders[i]), file)) return next_dlopen()(path, mode);
    snprintf(path, sizeof path, "%s/%s", ZK_ICU_DIR, file);
    return next_dlopen()(path, mode);
}
