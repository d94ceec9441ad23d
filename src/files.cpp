// Files reaching the disk: a file replaced whole (file_replace_open/_close)
// and a regular file opened for reading (file_open_regular).
//
// What callers may rely on:
// - A replaced file is written into a temporary file of its own beside its
//   target, flushed to disk and renamed over it: a full disk, a kill or a
//   power cut leaves the old file as it was, and of two writers (threads or
//   processes) the last rename wins with a whole file. A failure leaves
//   nothing beside the target.
// - A symbolic link is followed here, hop by hop, and the file it names is
//   replaced; the link stays. The new file keeps the old one's permission
//   bits; a new one gets 0666 less the umask.
// - A device or FIFO is written in place; opening never waits for a FIFO's
//   reader (with none it fails at once, ENXIO).
// - Every failure sets errno and one line in FileReplace::why, also kept per
//   thread for file_replace_last_why.
// - Reading opens without waiting for a FIFO's writer, and hands back a
//   descriptor only for a regular file.
#include "brax.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int file_open_regular(const char* path, struct stat* st) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, st) != 0) {
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        close(fd);
        return FILE_NOT_REGULAR;
    }
    return fd;
}

namespace {

// Links followed before giving up, as the system does.
constexpr int LINK_LIMIT = 40;
// Names tried before giving up when each one is already taken.
constexpr int NAME_TRIES = 100;

thread_local char t_last_why[sizeof FileReplace::why];

int fail(FileReplace* r, int err, const char* dir = nullptr) {
    if (dir)
        std::snprintf(r->why, sizeof r->why, "cannot write to directory %s: %s", dir, std::strerror(err));
    else
        std::snprintf(r->why, sizeof r->why, "%s", std::strerror(err));
    std::memcpy(t_last_why, r->why, sizeof t_last_why);
    errno = err;
    return 0;
}

// The file that `path` names once its links are followed, into `out`; 0 or an errno value.
int follow_links(const char* path, char* out, size_t cap) {
    if (std::snprintf(out, cap, "%s", path) >= (int)cap) return ENAMETOOLONG;
    for (int hops = 0;; hops++) {
        struct stat st;
        if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        if (hops == LINK_LIMIT) return ELOOP;
        char link[4096];
        const ssize_t n = readlink(out, link, sizeof link);
        if (n < 0) return errno;
        if ((size_t)n >= sizeof link) return ENAMETOOLONG;
        link[n] = '\0';
        // A relative link is taken from the directory that holds it.
        const char* slash = std::strrchr(out, '/');
        const size_t keep = link[0] == '/' || !slash ? 0 : (size_t)(slash - out) + 1;
        if (keep + (size_t)n >= cap) return ENAMETOOLONG;
        std::memcpy(out + keep, link, (size_t)n + 1);
    }
}

// Six letters that differ between calls, threads and processes; a clash only costs another try.
void unique_suffix(char* out) {
    static std::atomic<uint64_t> calls{0};
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t x = calls.fetch_add(1) + ((uint64_t)getpid() << 40) + (uint64_t)ts.tv_nsec * 0x9E3779B97F4A7C15ull +
                 (uint64_t)ts.tv_sec;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int i = 0; i < 6; i++, x /= 62) out[i] = letters[x % 62];
    out[6] = '\0';
}

// Writes into the device or FIFO itself. Opening does not wait for a FIFO's
// reader: with none it fails at once (ENXIO). Once open, writes block as usual.
int open_in_place(FileReplace* r) {
    const int fd = open(r->target, O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(r, errno);
    const int fl = fcntl(fd, F_GETFL);
    if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0 || !(r->f = fdopen(fd, "wb"))) {
        const int err = errno;
        close(fd);
        return fail(r, err);
    }
    return 1;
}

}  // namespace

const char* file_replace_last_why() { return t_last_why; }

FILE* file_replace_open(FileReplace* r, const char* path) {
    r->path = path;
    r->in_place = false;
    r->f = nullptr;
    r->tmp[0] = '\0';
    r->why[0] = '\0';
    t_last_why[0] = '\0';
    if (const int err = follow_links(path, r->target, sizeof r->target)) {
        fail(r, err);
        return nullptr;
    }
    struct stat st;
    const bool exists = stat(r->target, &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        fail(r, EISDIR);
        return nullptr;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        r->in_place = true;
        return open_in_place(r) ? r->f : nullptr;
    }

    // The temporary file goes beside the target, so the rename stays on one file system.
    char dir[4096];
    const char* slash = std::strrchr(r->target, '/');
    if (!slash)
        std::snprintf(dir, sizeof dir, ".");
    else
        std::snprintf(dir, sizeof dir, "%.*s", slash == r->target ? 1 : (int)(slash - r->target), r->target);
    const char* base = slash ? slash + 1 : r->target;
    // A new file gets the usual mode from the umask; an old one's bits are put
    // back once the temporary file is private to us.
    const mode_t create_mode = exists ? 0600 : 0666;
    int fd = -1;
    for (int i = 0; i < NAME_TRIES && fd < 0; i++) {
        char suffix[7];
        unique_suffix(suffix);
        // A long name is cut so that the temporary one stays within the name limit.
        if (std::snprintf(r->tmp, sizeof r->tmp, "%.*s%.*s.tmp.%s", (int)(base - r->target), r->target, 200, base,
                          suffix) >= (int)sizeof r->tmp) {
            r->tmp[0] = '\0';
            fail(r, ENAMETOOLONG);
            return nullptr;
        }
        fd = open(r->tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, create_mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int err = errno;
        r->tmp[0] = '\0';
        fail(r, err, dir);
        return nullptr;
    }
    // Bits the old file had; a file system without them keeps the private mode.
    if (exists) (void)fchmod(fd, st.st_mode & 07777);
    r->f = fdopen(fd, "wb");
    if (!r->f) {
        const int err = errno;
        close(fd);
        unlink(r->tmp);
        r->tmp[0] = '\0';
        fail(r, err);
        return nullptr;
    }
    return r->f;
}

int file_replace_close(FileReplace* r, int ok) {
    FILE* f = r->f;
    r->f = nullptr;
    if (!f) return 0;
    // On disk before the rename, so a power cut leaves the old or the new file.
    ok = ok && std::fflush(f) == 0 && (r->in_place || fsync(fileno(f)) == 0);
    int err = ok ? 0 : errno;
    if (std::fclose(f) != 0 && ok) {
        ok = 0;
        err = errno;
    }
    if (ok && !r->in_place && std::rename(r->tmp, r->target) != 0) {
        ok = 0;
        err = errno;
    }
    if (!ok) {
        if (!r->in_place) unlink(r->tmp);
        fail(r, err ? err : EIO);
    }
    return ok ? 1 : 0;
}
