/*
 * Passes each call unchanged to the matching POSIX function and returns its result, with errno as
 * the system left it. It holds no state and does not retry, so short transfers and interrupted
 * calls are left to the caller.
 */
#include "jobs/hdtestio.h"

#include <fcntl.h>
#include <unistd.h>

CHdTestIo::~CHdTestIo() = default;

int CHdTestIo::Open(const char* pszPath, int lFlags, mode_t lMode)
{
    return open(pszPath, lFlags, lMode);
}

int CHdTestIo::Close(int hFile)
{
    return close(hFile);
}

ssize_t CHdTestIo::Read(int hFile, void* pvBuffer, size_t nLen)
{
    return read(hFile, pvBuffer, nLen);
}

ssize_t CHdTestIo::Write(int hFile, const void* pvBuffer, size_t nLen)
{
    return write(hFile, pvBuffer, nLen);
}

off_t CHdTestIo::Seek(int hFile, off_t llOffset, int lWhence)
{
    return lseek(hFile, llOffset, lWhence);
}

int CHdTestIo::Unlink(const char* pszPath)
{
    return unlink(pszPath);
}

int CHdTestIo::AioWrite(struct aiocb* pstRequest)
{
    return aio_write(pstRequest);
}

int CHdTestIo::AioRead(struct aiocb* pstRequest)
{
    return aio_read(pstRequest);
}

int CHdTestIo::AioError(const struct aiocb* pstRequest)
{
    return aio_error(pstRequest);
}

ssize_t CHdTestIo::AioReturn(struct aiocb* pstRequest)
{
    return aio_return(pstRequest);
}

int CHdTestIo::AioSuspend(const struct aiocb* const apstList[], int lCount)
{
    // The null timeout means no time limit: the call returns when a listed request finishes or a
    // signal interrupts it.
    return aio_suspend(apstList, lCount, nullptr);
}
