// Files reaching the disk: a file replaced whole (file_replace_open/_close)
// and a regular file opened for reading (file_open_regular).
//
// What callers may rely on:
// - A replaced file is written into a file of its own in the target's
//   folder, unnamed where the file system allows it (else NAME.tmp.XXXXXX
//   from the start), flushed to disk, given a temporary name and renamed
//   over the target: a full disk, a kill or a power cut leaves the old file
//   or the new one, and a killed writer leaves at most a stray temporary
//   name in the moment between naming and renaming. Of two writers (threads
//   or processes) the last rename wins with a whole file. A failure leaves
//   nothing beside the target.
// - A symbolic link is followed here, hop by hop, and the file it names is
//   replaced; the link stays. A hop the system itself would refuse to follow
//   (another user's link in a sticky world-writable folder) fails with
//   EACCES and changes nothing.
// - The file replacing an existing one is 0600 while written and gets the
//   old one's permission bits at the close; a new one gets 0666 less the umask.
// - A device or FIFO is written in place; opening never waits for a FIFO's
//   reader (with none it fails at once, ENXIO), and a write that makes no
//   progress for the stall limit fails with ETIMEDOUT; a reader that goes
//   away fails it with EPIPE, and SIGPIPE does not end the program.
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
#include <poll.h>
#include <pthread.h>
#include <signal.h>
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

std::atomic<int> g_stall_limit_ms{FILE_STALL_LIMIT_MS};

thread_local char t_last_why[sizeof FileReplace::why];

// Sets errno and the reason, `what` in place of the system's error text when given.
int fail(FileReplace* r, int err, const char* dir = nullptr, const char* what = nullptr) {
    if (!what) what = std::strerror(err);
    if (dir)
        std::snprintf(r->why, sizeof r->why, "cannot write to directory %s: %s", dir, what);
    else
        std::snprintf(r->why, sizeof r->why, "%s", what);
    std::memcpy(t_last_why, r->why, sizeof t_last_why);
    errno = err;
    return 0;
}

// The directory part of `path` ("." for a bare name), into `out`.
void dir_of(const char* path, char* out, size_t cap) {
    const char* slash = std::strrchr(path, '/');
    if (!slash)
        std::snprintf(out, cap, ".");
    else
        std::snprintf(out, cap, "%.*s", slash == path ? 1 : (int)(slash - path), path);
}

// Whether open() would follow the link `link` (lstat `st`) with the
// system's protection of shared folders on: a link in a sticky,
// world-writable folder is followed only for its owner, or when it belongs
// to the folder's owner. Our own following must not sidestep that rule, or a
// link planted in /tmp would redirect our write onto another user's file.
bool may_follow(const char* link, const struct stat& st) {
    if (st.st_uid == geteuid()) return true;
    char dir[4096];
    dir_of(link, dir, sizeof dir);
    struct stat ds;
    if (stat(dir, &ds) != 0) return false;
    const mode_t shared = S_ISVTX | S_IWOTH;
    return (ds.st_mode & shared) != shared || ds.st_uid == st.st_uid;
}

// The file that `path` names once its links are followed, into `out`; 0 or
// an errno value. EACCES: the link now in `out` may not be followed.
int follow_links(const char* path, char* out, size_t cap) {
    if (std::snprintf(out, cap, "%s", path) >= (int)cap) return ENAMETOOLONG;
    for (int hops = 0;; hops++) {
        struct stat st;
        if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        if (hops == LINK_LIMIT) return ELOOP;
        if (!may_follow(out, st)) return EACCES;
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

// A fresh temporary name beside the target into r->tmp; false when the
// target's name leaves no room for it.
bool temporary_name(FileReplace* r) {
    const char* slash = std::strrchr(r->target, '/');
    const char* base = slash ? slash + 1 : r->target;
    char suffix[7];
    unique_suffix(suffix);
    // A long name is cut so that the temporary one stays within the name limit.
    if (std::snprintf(r->tmp, sizeof r->tmp, "%.*s%.*s.tmp.%s", (int)(base - r->target), r->target, 200, base,
                      suffix) >= (int)sizeof r->tmp) {
        r->tmp[0] = '\0';
        return false;
    }
    return true;
}

// The stream of an in-place write: every write either makes progress within
// the stall limit or fails, so a reader that holds a FIFO open and never
// reads cannot hang the game. The first failure sticks, so that the flush
// at fclose does not wait once more.
ssize_t write_in_place(FileReplace* r, const char* buf, size_t n) {
    const int limit = g_stall_limit_ms.load();
    size_t done = 0;
    struct timespec last;
    clock_gettime(CLOCK_MONOTONIC, &last);
    while (done < n) {
        const ssize_t k = write(r->fd, buf + done, n - done);
        if (k > 0) {
            done += (size_t)k;
            clock_gettime(CLOCK_MONOTONIC, &last);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            r->write_err = errno;
            return -1;
        }
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long waited = (now.tv_sec - last.tv_sec) * 1000LL + (now.tv_nsec - last.tv_nsec) / 1000000;
        if (waited >= limit) {
            r->write_err = ETIMEDOUT;
            errno = ETIMEDOUT;
            return -1;
        }
        struct pollfd p = {r->fd, POLLOUT, 0};
        (void)poll(&p, 1, (int)(limit - waited));
    }
    return (ssize_t)n;
}

// A reader that goes away fails the write with EPIPE instead of ending the
// game: SIGPIPE is held back for this thread while writing, and one that
// the write raised is taken back.
ssize_t in_place_write(void* cookie, const char* buf, size_t n) {
    FileReplace* r = (FileReplace*)cookie;
    if (r->write_err) {
        errno = r->write_err;
        return -1;
    }
    sigset_t pipe_only, old, pending;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
    const ssize_t k = write_in_place(r, buf, n);
    if (r->write_err == EPIPE && !was_pending) {
        const struct timespec now = {0, 0};
        while (sigtimedwait(&pipe_only, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (k < 0) errno = r->write_err;
    return k;
}

int in_place_close(void* cookie) {
    FileReplace* r = (FileReplace*)cookie;
    const int fd = r->fd;
    r->fd = -1;
    return close(fd);
}

// Writes into the device or FIFO itself. Opening does not wait for a FIFO's
// reader: with none it fails at once (ENXIO). The descriptor stays
// non-blocking; in_place_write waits for room itself.
int open_in_place(FileReplace* r) {
    // The target was no link a moment ago; one planted since is not followed.
    r->fd = open(r->target, O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (r->fd < 0) return fail(r, errno);
    cookie_io_functions_t io = {nullptr, in_place_write, nullptr, in_place_close};
    if (!(r->f = fopencookie(r, "wb", io))) {
        const int err = errno;
        close(r->fd);
        r->fd = -1;
        return fail(r, err);
    }
    return 1;
}

// An unnamed file in `dir`, given a name only once it is whole: a writer
// killed before then leaves nothing behind. -1 where the file system or the
// system cannot (no O_TMPFILE, no /proc to name it through).
int open_unnamed(const char* dir, mode_t mode) {
    const int fd = open(dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    struct stat a, b;
    if (fstat(fd, &a) != 0 || stat(proc, &b) != 0 || a.st_ino != b.st_ino || a.st_dev != b.st_dev) {
        close(fd);
        return -1;
    }
    return fd;
}

// Gives the unnamed file a fresh temporary name beside the target; 0 or an errno value.
int name_unnamed(FileReplace* r) {
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", r->fd);
    for (int i = 0; i < NAME_TRIES; i++) {
        if (!temporary_name(r)) return ENAMETOOLONG;
        if (linkat(AT_FDCWD, proc, AT_FDCWD, r->tmp, AT_SYMLINK_FOLLOW) == 0) return 0;
        int err = errno;
        // Without /proc now, the privileged way may still work.
        if (err != EEXIST && linkat(r->fd, "", AT_FDCWD, r->tmp, AT_EMPTY_PATH) == 0) return 0;
        if (err != EEXIST) err = errno;
        r->tmp[0] = '\0';
        if (err != EEXIST) return err;
    }
    return EEXIST;
}

}  // namespace

const char* file_replace_last_why() { return t_last_why; }

void file_replace_stall_limit(int ms) { g_stall_limit_ms = ms > 0 ? ms : FILE_STALL_LIMIT_MS; }

FILE* file_replace_open(FileReplace* r, const char* path) {
    r->path = path;
    r->in_place = false;
    r->unnamed = false;
    r->f = nullptr;
    r->fd = -1;
    r->write_err = 0;
    r->mode = -1;
    r->target[0] = '\0';
    r->tmp[0] = '\0';
    r->why[0] = '\0';
    t_last_why[0] = '\0';
    if (const int err = follow_links(path, r->target, sizeof r->target)) {
        if (err != EACCES) {
            fail(r, err);
            return nullptr;
        }
        char what[sizeof r->why];
        std::snprintf(what, sizeof what,
                      "refusing to follow symbolic link %.4000s: it belongs to another user in a shared sticky folder",
                      r->target);
        fail(r, EACCES, nullptr, what);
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
    dir_of(r->target, dir, sizeof dir);
    // A new file gets the usual mode from the umask. An old one's file stays
    // private to us while written, and gets the old bits back at the close.
    const mode_t create_mode = exists ? 0600 : 0666;
    if (exists) r->mode = (int)(st.st_mode & 07777);
    if (!temporary_name(r)) {
        fail(r, ENAMETOOLONG);
        return nullptr;
    }
    r->tmp[0] = '\0';
    int fd = open_unnamed(dir, create_mode);
    r->unnamed = fd >= 0;
    for (int i = 0; i < NAME_TRIES && fd < 0; i++) {
        if (!temporary_name(r)) {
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
    r->fd = fd;
    r->f = fdopen(fd, "wb");
    if (!r->f) {
        const int err = errno;
        close(fd);
        r->fd = -1;
        if (r->tmp[0]) unlink(r->tmp);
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
    ok = ok && std::fflush(f) == 0;
    int err = ok ? 0 : r->write_err ? r->write_err : errno;
    if (ok && !r->in_place) {
        // Bits the old file had; a file system without them keeps the private mode.
        if (r->mode >= 0) (void)fchmod(r->fd, (mode_t)r->mode);
        // On disk before it gets a name, so a power cut leaves the old or the new file.
        if (fsync(r->fd) != 0 || (r->unnamed && (err = name_unnamed(r)) != 0)) {
            ok = 0;
            if (!err) err = errno;
        }
    }
    // Renamed as soon as it has a name, before the close: a kill in between
    // is what leaves a stray name behind.
    if (ok && !r->in_place) {
        if (std::rename(r->tmp, r->target) != 0) {
            ok = 0;
            err = errno;
        } else {
            r->tmp[0] = '\0';
        }
    }
    if (std::fclose(f) != 0 && ok) {
        ok = 0;
        err = r->write_err ? r->write_err : errno;
    }
    r->fd = -1;
    if (ok && !r->in_place) {
        // The rename itself on disk, so that a power cut just after a save
        // that said so does not bring the old file back. The new file
        // stands either way: a failure here is not reported.
        char dir[4096];
        dir_of(r->target, dir, sizeof dir);
        const int d = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (d >= 0) {
            (void)fsync(d);
            close(d);
        }
    }
    if (!ok) {
        if (r->tmp[0]) unlink(r->tmp);
        r->tmp[0] = '\0';
        if (err == ETIMEDOUT && r->in_place) {
            char what[96];
            std::snprintf(what, sizeof what, "timed out: no progress writing for %g s",
                          g_stall_limit_ms.load() / 1000.0);
            fail(r, err, nullptr, what);
        } else {
            fail(r, err ? err : EIO);
        }
    }
    return ok ? 1 : 0;
}
