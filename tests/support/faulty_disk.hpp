#pragma once
// A SQLite VFS that passes everything to the default one but can make the
// disk misbehave while a store is open: full (writes fail with SQLITE_FULL,
// as on ENOSPC) or read-only (writes fail as on a file system remounted
// read-only), a small disk, a kill at the n-th write, and the faults of a
// sweep: the n-th write or sync fails, or from the n-th lock on another
// program holds the write lock. Open a SqliteStore with
// Options::vfs = FaultyDisk::name(). The one fault VFS of the tests.
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace ob::test {

class FaultyDisk {
 public:
  enum class Mode { healthy, full, read_only };

  static const char* name() {
    static const bool registered = sqlite3_vfs_register(&vfs(), 0) == SQLITE_OK;
    return registered ? vfs().zName : "";
  }
  static void set(Mode mode) { mode_() = mode; }
  static Mode mode() { return mode_(); }
  // Failed writes and truncations since the last reset.
  static int refused() { return refused_(); }
  static void reset_counts() { refused_() = 0; }

  // A disk of `bytes` for the store and its log together (0: no limit). A write that would grow
  // them past it fails with SQLITE_FULL, as on ENOSPC.
  static void set_quota(int64_t bytes) { quota_() = bytes; }
  // The process kills itself (SIGKILL) just before its n-th write from now (0: never).
  static void kill_at_write(int n) { kill_countdown_() = n; }
  // Writes so far (counted while a kill is armed or not).
  static int64_t writes() { return writes_(); }

  // The operations a sweep fails one at a time. A lock is a write lock: the database file's
  // RESERVED or stronger, or an exclusive lock of the log's index (a WAL writer's lock); readers
  // are never refused.
  enum class Op { write, sync, lock };
  // The n-th operation of that kind from now fails (0: none): a write with SQLITE_IOERR_WRITE, a
  // sync with SQLITE_IOERR_FSYNC, a lock with SQLITE_BUSY, as when a second connection holds the
  // write lock just then (open the store with busy_timeout_ms = 0, or the retry gets the lock).
  static void fail_at(Op op, int n) {
    fault_op_() = op;
    fault_countdown_() = n;
    fault_fired_() = false;
  }
  static void clear_fault() {
    fault_countdown_() = 0;
    fault_fired_() = false;
  }
  // Whether the armed fault has been reached.
  static bool fault_fired() { return fault_fired_(); }
  // Operations of a kind so far.
  static int64_t count(Op op) { return counts_()[static_cast<int>(op)]; }

  // Puts the disk back in order when a test ends, whatever happened.
  struct Scope {
    ~Scope() {
      set(Mode::healthy);
      set_quota(0);
      kill_at_write(0);
      clear_fault();
    }
  };

 private:
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
    const char* name;
  };

  static std::atomic<int64_t>& quota_() {
    static std::atomic<int64_t> q{0};
    return q;
  }
  static std::atomic<int>& kill_countdown_() {
    static std::atomic<int> n{0};
    return n;
  }
  static std::atomic<int64_t>& writes_() {
    static std::atomic<int64_t> n{0};
    return n;
  }
  static int64_t size_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  }
  // Whether a write of n bytes at offset o to f fits the small disk.
  static bool fits(sqlite3_file* f, int n, sqlite3_int64 o) {
    const int64_t quota = quota_();
    const char* name = reinterpret_cast<File*>(f)->name;
    if (quota <= 0 || !name) return true;
    std::string base = name;
    for (const char* suffix : {"-wal", "-journal"}) {
      const std::string s(suffix);
      if (base.size() > s.size() && base.compare(base.size() - s.size(), s.size(), s) == 0) base.resize(base.size() - s.size());
    }
    const int64_t growth = o + n - size_of(name);
    return growth <= 0 || size_of(base) + size_of(base + "-wal") + size_of(base + "-journal") + growth <= quota;
  }

  static std::atomic<Op>& fault_op_() {
    static std::atomic<Op> op{Op::write};
    return op;
  }
  static std::atomic<int>& fault_countdown_() {
    static std::atomic<int> n{0};
    return n;
  }
  static std::atomic<bool>& fault_fired_() {
    static std::atomic<bool> fired{false};
    return fired;
  }
  static std::atomic<int64_t>* counts_() {
    static std::atomic<int64_t> n[3] = {0, 0, 0};
    return n;
  }
  // Counts an operation; whether the armed fault fails it.
  static bool faulted(Op op) {
    ++counts_()[static_cast<int>(op)];
    if (fault_op_() != op) return false;
    if (fault_countdown_() > 0 && --fault_countdown_() == 0) {
      fault_fired_() = true;
      return true;
    }
    return false;
  }

  static std::atomic<Mode>& mode_() {
    static std::atomic<Mode> m{Mode::healthy};
    return m;
  }
  static std::atomic<int>& refused_() {
    static std::atomic<int> n{0};
    return n;
  }
  static sqlite3_vfs*& real_vfs() {
    static sqlite3_vfs* v = sqlite3_vfs_find(nullptr);
    return v;
  }
  static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
  static const sqlite3_io_methods* methods(sqlite3_file* f) { return real(f)->pMethods; }
  static int refusal() {
    ++refused_();
    return mode_() == Mode::full ? SQLITE_FULL : SQLITE_IOERR_WRITE;
  }

  static const sqlite3_io_methods& io() {
    static const sqlite3_io_methods m = {
        3,
        [](sqlite3_file* f) { return methods(f)->xClose(real(f)); },
        [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return methods(f)->xRead(real(f), b, n, o); },
        [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
          ++writes_();
          if (kill_countdown_() > 0 && --kill_countdown_() == 0) ::kill(::getpid(), SIGKILL);
          if (faulted(Op::write)) return SQLITE_IOERR_WRITE;
          if (mode_() != Mode::healthy) return refusal();
          if (!fits(f, n, o)) {
            ++refused_();
            return SQLITE_FULL;
          }
          return methods(f)->xWrite(real(f), b, n, o);
        },
        [](sqlite3_file* f, sqlite3_int64 size) {
          if (mode_() != Mode::healthy) {
            refusal();
            return SQLITE_IOERR_TRUNCATE;
          }
          return methods(f)->xTruncate(real(f), size);
        },
        [](sqlite3_file* f, int flags) {
          if (faulted(Op::sync)) return SQLITE_IOERR_FSYNC;
          return methods(f)->xSync(real(f), flags);
        },
        [](sqlite3_file* f, sqlite3_int64* s) { return methods(f)->xFileSize(real(f), s); },
        [](sqlite3_file* f, int l) {
          if (l >= SQLITE_LOCK_RESERVED && faulted(Op::lock)) return SQLITE_BUSY;
          return methods(f)->xLock(real(f), l);
        },
        [](sqlite3_file* f, int l) { return methods(f)->xUnlock(real(f), l); },
        [](sqlite3_file* f, int* out) { return methods(f)->xCheckReservedLock(real(f), out); },
        [](sqlite3_file* f, int op, void* arg) { return methods(f)->xFileControl(real(f), op, arg); },
        [](sqlite3_file* f) { return methods(f)->xSectorSize(real(f)); },
        [](sqlite3_file* f) { return methods(f)->xDeviceCharacteristics(real(f)); },
        [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
          // On a full disk the log's index file cannot be given its first pages either.
          if (extend && mode_() == Mode::full) {
            const int rc = methods(f)->xShmMap(real(f), page, size, 0, out);
            if (rc != SQLITE_OK || !*out) {
              refusal();
              return SQLITE_IOERR_SHMSIZE;
            }
            return rc;
          }
          return methods(f)->xShmMap(real(f), page, size, extend, out);
        },
        [](sqlite3_file* f, int offset, int n, int flags) {
          if ((flags & SQLITE_SHM_LOCK) && (flags & SQLITE_SHM_EXCLUSIVE) && faulted(Op::lock)) return SQLITE_BUSY;
          return methods(f)->xShmLock(real(f), offset, n, flags);
        },
        [](sqlite3_file* f) { methods(f)->xShmBarrier(real(f)); },
        [](sqlite3_file* f, int del) { return methods(f)->xShmUnmap(real(f), del); },
        [](sqlite3_file* f, sqlite3_int64 o, int n, void** out) { return methods(f)->xFetch(real(f), o, n, out); },
        [](sqlite3_file* f, sqlite3_int64 o, void* p) { return methods(f)->xUnfetch(real(f), o, p); },
    };
    return m;
  }

  static sqlite3_vfs& vfs() {
    static sqlite3_vfs v = [] {
      sqlite3_vfs* r = real_vfs();
      sqlite3_vfs out{};
      out.iVersion = 2;
      out.szOsFile = static_cast<int>(sizeof(File)) + r->szOsFile;
      out.mxPathname = r->mxPathname;
      out.zName = "ob_test_faulty_disk";
      out.xOpen = [](sqlite3_vfs*, const char* n, sqlite3_file* file, int flags, int* out_flags) {
        auto* f = reinterpret_cast<File*>(file);
        f->real = reinterpret_cast<sqlite3_file*>(f + 1);
        f->name = n;
        const int rc = real_vfs()->xOpen(real_vfs(), n, f->real, flags, out_flags);
        f->base.pMethods = f->real->pMethods ? &io() : nullptr;
        return rc;
      };
      out.xDelete = [](sqlite3_vfs*, const char* n, int s) { return real_vfs()->xDelete(real_vfs(), n, s); };
      out.xAccess = [](sqlite3_vfs*, const char* n, int f, int* o) { return real_vfs()->xAccess(real_vfs(), n, f, o); };
      out.xFullPathname = [](sqlite3_vfs*, const char* n, int s, char* o) {
        return real_vfs()->xFullPathname(real_vfs(), n, s, o);
      };
      out.xDlOpen = [](sqlite3_vfs*, const char* n) { return real_vfs()->xDlOpen(real_vfs(), n); };
      out.xDlError = [](sqlite3_vfs*, int n, char* o) { real_vfs()->xDlError(real_vfs(), n, o); };
      out.xDlSym = [](sqlite3_vfs*, void* h, const char* s) { return real_vfs()->xDlSym(real_vfs(), h, s); };
      out.xDlClose = [](sqlite3_vfs*, void* h) { real_vfs()->xDlClose(real_vfs(), h); };
      out.xRandomness = [](sqlite3_vfs*, int n, char* o) { return real_vfs()->xRandomness(real_vfs(), n, o); };
      out.xSleep = [](sqlite3_vfs*, int us) { return real_vfs()->xSleep(real_vfs(), us); };
      out.xCurrentTime = [](sqlite3_vfs*, double* o) { return real_vfs()->xCurrentTime(real_vfs(), o); };
      out.xGetLastError = [](sqlite3_vfs*, int n, char* o) { return real_vfs()->xGetLastError(real_vfs(), n, o); };
      out.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* o) {
        return real_vfs()->xCurrentTimeInt64(real_vfs(), o);
      };
      return out;
    }();
    return v;
  }
};

}  // namespace ob::test
