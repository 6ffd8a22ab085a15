// Preloaded into a test's child process: a disk whose write-back fails once. For files whose path contains
// YORV_FAIL_FLUSH_NAME, the flush after YORV_FAIL_FLUSH_AFTER good ones fails with EIO, counting only the
// flushes of descriptors that started write-back themselves (YORV_FAIL_FLUSH_OF=transfer) or only the others
// (=list). As the kernel does, the failed write-back drops the file's data (here all of it, a hole) and the
// error is reported once to every other descriptor open on the file then. Each failure adds a line to
// YORV_FAIL_FLUSH_LOG.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define MAX_FD 4096

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static unsigned char writes_back[MAX_FD]; // the descriptor called sync_file_range
static unsigned char pending[MAX_FD];     // an error waits for the descriptor's next flush
static long counted;
static int failed;

static int matches(int fd) {
  const char *name = getenv("YORV_FAIL_FLUSH_NAME");
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (!name || n <= 0)
    return 0;
  path[n] = 0;
  return strstr(path, name) != NULL;
}

static void lose_data(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size == 0)
    return;
  if (fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, st.st_size) == 0)
    return;
  static const char zeros[65536];
  for (off_t at = 0; at < st.st_size; at += (off_t)sizeof zeros) {
    size_t len = st.st_size - at < (off_t)sizeof zeros ? (size_t)(st.st_size - at) : sizeof zeros;
    if (pwrite(fd, zeros, len, at) < 0)
      return;
  }
}

static void mark_others(int fd) {
  struct stat me, other;
  if (fstat(fd, &me) != 0)
    return;
  for (int i = 0; i < MAX_FD; ++i)
    if (i != fd && fstat(i, &other) == 0 && other.st_dev == me.st_dev && other.st_ino == me.st_ino)
      pending[i] = 1;
}

int fdatasync(int fd) {
  static int (*real)(int);
  if (!real)
    real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  if (fd >= 0 && fd < MAX_FD && matches(fd)) {
    pthread_mutex_lock(&lock);
    int fail = 0;
    if (pending[fd]) {
      pending[fd] = 0;
      fail = 1;
    } else if (!failed) {
      const char *of = getenv("YORV_FAIL_FLUSH_OF");
      const int transfer = of && strcmp(of, "transfer") == 0;
      const char *after = getenv("YORV_FAIL_FLUSH_AFTER");
      if (writes_back[fd] == transfer && counted++ == (after ? atol(after) : 0)) {
        failed = fail = 1;
        lose_data(fd);
        mark_others(fd);
        const char *log = getenv("YORV_FAIL_FLUSH_LOG");
        FILE *f = log ? fopen(log, "a") : NULL;
        if (f) {
          fprintf(f, "failed\n");
          fclose(f);
        }
      }
    }
    pthread_mutex_unlock(&lock);
    if (fail) {
      errno = EIO;
      return -1;
    }
  }
  return real(fd);
}

int sync_file_range(int fd, off64_t offset, off64_t nbytes, unsigned int flags) {
  static int (*real)(int, off64_t, off64_t, unsigned int);
  if (!real)
    real = (int (*)(int, off64_t, off64_t, unsigned int))dlsym(RTLD_NEXT, "sync_file_range");
  if (fd >= 0 && fd < MAX_FD) {
    pthread_mutex_lock(&lock);
    writes_back[fd] = 1;
    pthread_mutex_unlock(&lock);
  }
  return real(fd, offset, nbytes, flags);
}

int close(int fd) {
  static int (*real)(int);
  if (!real)
    real = (int (*)(int))dlsym(RTLD_NEXT, "close");
  if (fd >= 0 && fd < MAX_FD) {
    pthread_mutex_lock(&lock);
    writes_back[fd] = pending[fd] = 0;
    pthread_mutex_unlock(&lock);
  }
  return real(fd);
}
