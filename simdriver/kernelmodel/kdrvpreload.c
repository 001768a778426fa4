/* Preloaded ioctl interposer of the stand-in's kernel-driver model.
 *
 * The stand-in driver library registers the descriptors it hands out as
 * kernel-driver descriptors (zelmsim_kdrv_attach, found with
 * dlsym(RTLD_DEFAULT, ...)); ioctl on one of them goes to the model's handler,
 * every other ioctl goes on to the C library unchanged. Descriptors are matched
 * by device and inode, so a number that is closed and reused for another file
 * is not taken for a registered one. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdarg.h>
#include <sys/stat.h>

typedef int (*ZELMSIM_KDRV_HANDLER)(void* pvContext, unsigned long dwRequest, void* pvArg);
typedef int (*IOCTL_FN)(int, unsigned long, ...);

#define KDRV_MAX_ENTRIES 256

struct KDRVENTRY {
    dev_t stDev;
    ino_t stIno;
    ZELMSIM_KDRV_HANDLER pfnHandler;
    void* pvContext;
};

static struct KDRVENTRY g_astEntries[KDRV_MAX_ENTRIES];
static int g_lEntries;
static pthread_mutex_t g_oMutex = PTHREAD_MUTEX_INITIALIZER;

__attribute__((visibility("default"))) int zelmsim_kdrv_attach(int lFd, ZELMSIM_KDRV_HANDLER pfnHandler,
                                                               void* pvContext)
{
    struct stat st;
    if (!pfnHandler || fstat(lFd, &st) != 0)
        return -1;
    pthread_mutex_lock(&g_oMutex);
    int lResult = -1;
    if (g_lEntries < KDRV_MAX_ENTRIES) {
        g_astEntries[g_lEntries].stDev = st.st_dev;
        g_astEntries[g_lEntries].stIno = st.st_ino;
        g_astEntries[g_lEntries].pfnHandler = pfnHandler;
        g_astEntries[g_lEntries].pvContext = pvContext;
        ++g_lEntries;
        lResult = 0;
    }
    pthread_mutex_unlock(&g_oMutex);
    return lResult;
}

/* Forgets every registration of the context; returns once no handler call for it runs. */
__attribute__((visibility("default"))) void zelmsim_kdrv_detach(void* pvContext)
{
    pthread_mutex_lock(&g_oMutex);
    for (int i = 0; i < g_lEntries;) {
        if (g_astEntries[i].pvContext == pvContext)
            g_astEntries[i] = g_astEntries[--g_lEntries];
        else
            ++i;
    }
    pthread_mutex_unlock(&g_oMutex);
}

__attribute__((visibility("default"))) int ioctl(int lFd, unsigned long dwRequest, ...)
{
    va_list ap;
    va_start(ap, dwRequest);
    void* pvArg = va_arg(ap, void*);
    va_end(ap);

    pthread_mutex_lock(&g_oMutex);
    if (g_lEntries > 0) {
        struct stat st;
        if (fstat(lFd, &st) == 0) {
            for (int i = 0; i < g_lEntries; ++i) {
                if (g_astEntries[i].stDev == st.st_dev && g_astEntries[i].stIno == st.st_ino) {
                    /* The lock stays held: a detach waits for the call to end. */
                    const int lErr = g_astEntries[i].pfnHandler(g_astEntries[i].pvContext, dwRequest, pvArg);
                    pthread_mutex_unlock(&g_oMutex);
                    if (lErr != 0) {
                        errno = lErr;
                        return -1;
                    }
                    return 0;
                }
            }
        }
    }
    pthread_mutex_unlock(&g_oMutex);

    static IOCTL_FN s_pfnNext;
    if (!s_pfnNext)
        s_pfnNext = (IOCTL_FN)dlsym(RTLD_NEXT, "ioctl");
    if (!s_pfnNext) {
        errno = ENOSYS;
        return -1;
    }
    return s_pfnNext(lFd, dwRequest, pvArg);
}
