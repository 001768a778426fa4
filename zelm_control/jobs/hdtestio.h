// The system calls of the hard-disk speed test, behind one seam: the test
// goes through an object of this class, which passes every call straight to
// the system; tests derive from it to inject failed and short completions.
#ifndef ZELM_HDTESTIO_H
#define ZELM_HDTESTIO_H

#include <aio.h>
#include <sys/types.h>

class CHdTestIo {
public:
    virtual ~CHdTestIo();

    // As open(2), close(2), read(2), write(2), lseek(2), unlink(2); -1 and errno on failure.
    virtual int Open(const char* pszPath, int lFlags, mode_t lMode);
    virtual int Close(int hFile);
    virtual ssize_t Read(int hFile, void* pvBuffer, size_t nLen);
    virtual ssize_t Write(int hFile, const void* pvBuffer, size_t nLen);
    virtual off_t Seek(int hFile, off_t llOffset, int lWhence);
    virtual int Unlink(const char* pszPath);

    // As aio_write(3), aio_read(3), aio_error(3), aio_return(3), aio_suspend(3).
    virtual int AioWrite(struct aiocb* pstRequest);
    virtual int AioRead(struct aiocb* pstRequest);
    virtual int AioError(const struct aiocb* pstRequest);
    virtual ssize_t AioReturn(struct aiocb* pstRequest);
    virtual int AioSuspend(const struct aiocb* const apstList[], int lCount);
};

#endif
