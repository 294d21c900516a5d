/* A preload for the tests of the lock folder: it kills its process with
 * SIGKILL right after the process took a mutex that lives in a shared file of
 * the engine's lock folder, the way a crash or a kill -9 at the worst moment
 * would leave it.
 *
 *   ZK_LOCKKILL_FILE    part of the shared file's name (e.g. "fb_lock_")
 *   ZK_LOCKKILL_OFFSET  the mutex's place in the file: a number (16, the
 *                       area's own mutex), "other" for any mutex but that,
 *                       or "peer" for the mutex of another process's wake-up
 *                       event (an event is a count, the process it wakes and
 *                       its mutex: the word before the mutex names that
 *                       process), taken to wake that process
 *   ZK_LOCKKILL_AFTER   kill at the n-th time such a mutex is taken (1)
 *   ZK_LOCKKILL_MARK    a file that gets one line before the kill: the file
 *                       name, the mutex's place, this process and (for "peer")
 *                       the process the event wakes, so a test knows the kill
 *                       came while the mutex was held
 *   ZK_LOCKKILL_SIGNAL  "STOP" stops the process instead (a program that
 *                       hangs while it holds the mutex); SIGKILL otherwise
 *
 * The engine maps the shared files with mmap and takes their mutexes with
 * pthread_mutex_lock or _trylock through the C library; both are wrapped.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#define MAX_AREAS 64

struct area {
    char* start;
    size_t length;
    off_t offset;
    char name[256];
};

static struct area g_areas[MAX_AREAS];
static int g_count;
static pthread_mutex_t g_areasGuard = PTHREAD_MUTEX_INITIALIZER;
static int g_seen;
static int g_stopped; /* once stopped, it goes on as it is */

static void* (*real_mmap)(void*, size_t, int, int, int, off_t);
static int (*real_munmap)(void*, size_t);
static int (*real_lock)(pthread_mutex_t*);
static int (*real_trylock)(pthread_mutex_t*);

static void resolve(void)
{
    if (!real_mmap) real_mmap = (void* (*)(void*, size_t, int, int, int, off_t))dlsym(RTLD_NEXT, "mmap");
    if (!real_munmap) real_munmap = (int (*)(void*, size_t))dlsym(RTLD_NEXT, "munmap");
    if (!real_lock) real_lock = (int (*)(pthread_mutex_t*))dlsym(RTLD_NEXT, "pthread_mutex_lock");
    if (!real_trylock) real_trylock = (int (*)(pthread_mutex_t*))dlsym(RTLD_NEXT, "pthread_mutex_trylock");
}

static const char* target(void)
{
    const char* t = getenv("ZK_LOCKKILL_FILE");
    return t && *t ? t : NULL;
}

void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    resolve();
    void* p = real_mmap(addr, length, prot, flags, fd, offset);
    const char* t = target();
    if (p == MAP_FAILED || fd < 0 || !(flags & MAP_SHARED) || !t) return p;
    char link[64], name[256];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, name, sizeof name - 1);
    if (n <= 0) return p;
    name[n] = 0;
    if (!strstr(name, t)) return p;
    real_lock(&g_areasGuard);
    if (g_count < MAX_AREAS) {
        struct area* a = &g_areas[g_count++];
        a->start = p;
        a->length = length;
        a->offset = offset;
        snprintf(a->name, sizeof a->name, "%s", name);
    }
    pthread_mutex_unlock(&g_areasGuard);
    return p;
}

void* mmap64(void* addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    return mmap(addr, length, prot, flags, fd, offset);
}

int munmap(void* addr, size_t length)
{
    resolve();
    real_lock(&g_areasGuard);
    for (int i = 0; i < g_count; ++i) {
        if (g_areas[i].start == addr) {
            g_areas[i] = g_areas[--g_count];
            break;
        }
    }
    pthread_mutex_unlock(&g_areasGuard);
    return real_munmap(addr, length);
}

/* Kills the process when m is one of the mutexes asked for. */
static void taken(pthread_mutex_t* m)
{
    if (m == &g_areasGuard || !target()) return;
    const char* p = (const char*)m;
    const char* offsetText = getenv("ZK_LOCKKILL_OFFSET");
    const int other = offsetText && strcmp(offsetText, "other") == 0;
    const int peer = offsetText && strcmp(offsetText, "peer") == 0;
    const long wanted = offsetText && !other && !peer ? atol(offsetText) : 16;
    const char* name = NULL;
    long at = -1;
    real_lock(&g_areasGuard);
    for (int i = 0; i < g_count; ++i) {
        const struct area* a = &g_areas[i];
        if (p >= a->start && p < a->start + a->length) {
            at = (long)(p - a->start) + (long)a->offset;
            name = a->name;
            break;
        }
    }
    int woken = 0;
    if (name && peer && at >= 8) memcpy(&woken, p - 4, sizeof woken);
    const int chosen = peer ? at > 16 && woken > 0 && woken != (int)getpid() : other ? at != 16 : at == wanted;
    if (name && !g_stopped && chosen) {
        const char* afterText = getenv("ZK_LOCKKILL_AFTER");
        const int after = afterText ? atoi(afterText) : 1;
        if (++g_seen >= (after > 0 ? after : 1)) {
            const char* mark = getenv("ZK_LOCKKILL_MARK");
            if (mark && *mark) {
                const int fd = open(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
                if (fd >= 0) {
                    char line[400];
                    const int len = snprintf(line, sizeof line, "%s %ld %d %d\n", name, at, (int)getpid(), woken);
                    if (len > 0) {
                        const ssize_t w = write(fd, line, (size_t)len);
                        (void)w;
                    }
                    close(fd);
                }
            }
            const char* how = getenv("ZK_LOCKKILL_SIGNAL");
            if (how && strcmp(how, "STOP") == 0) {
                g_stopped = 1;
                pthread_mutex_unlock(&g_areasGuard);
                kill(getpid(), SIGSTOP);
                return;
            }
            kill(getpid(), SIGKILL);
            for (;;) pause();
        }
    }
    pthread_mutex_unlock(&g_areasGuard);
}

int pthread_mutex_lock(pthread_mutex_t* m)
{
    resolve();
    const int r = real_lock(m);
    if (r == 0) taken(m);
    return r;
}

int pthread_mutex_trylock(pthread_mutex_t* m)
{
    resolve();
    const int r = real_trylock(m);
    if (r == 0) taken(m);
    return r;
}
