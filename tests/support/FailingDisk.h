#pragma once
// A disk that can be made to fail: an SQLite file system layered over the real one and made the
// default for as long as it lives, whose writes and syncs fail on demand as a full disk or a
// failing one would. Reads always work.
#include <sqlite3.h>

#include <cstring>

namespace engine_test {

class FailingDisk {
 public:
  enum class Fault { None, Full, IoError };

  FailingDisk() {
    real = sqlite3_vfs_find(nullptr);
    vfs = *real;
    vfs.zName = "failing-disk";
    vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    vfs.pAppData = this;
    vfs.xOpen = &Open;
    sqlite3_vfs_register(&vfs, 1);
  }
  ~FailingDisk() {
    sqlite3_vfs_unregister(&vfs);
    sqlite3_vfs_register(real, 1);
  }
  FailingDisk(const FailingDisk&) = delete;
  FailingDisk& operator=(const FailingDisk&) = delete;

  Fault fault = Fault::None;
  int failedWrites = 0;

 private:
  struct File {
    sqlite3_file base;
    FailingDisk* disk;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };

  static File* Of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

  int Failure() {
    ++failedWrites;
    return fault == Fault::Full ? SQLITE_FULL : SQLITE_IOERR_WRITE;
  }

  static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* disk = static_cast<FailingDisk*>(vfs->pAppData);
    File* f = Of(file);
    std::memset(f, 0, sizeof(File));
    const int rc = disk->real->xOpen(disk->real, name, f->real(), flags, outFlags);
    if (rc != SQLITE_OK) {
      f->base.pMethods = nullptr;
      return rc;
    }
    f->disk = disk;
    disk->methods = *f->real()->pMethods;
    disk->methods.xClose = [](sqlite3_file* p) { return Of(p)->real()->pMethods->xClose(Of(p)->real()); };
    disk->methods.xRead = [](sqlite3_file* p, void* b, int n, sqlite3_int64 o) {
      return Of(p)->real()->pMethods->xRead(Of(p)->real(), b, n, o);
    };
    disk->methods.xWrite = [](sqlite3_file* p, const void* b, int n, sqlite3_int64 o) {
      if (Of(p)->disk->fault != Fault::None) return Of(p)->disk->Failure();
      return Of(p)->real()->pMethods->xWrite(Of(p)->real(), b, n, o);
    };
    disk->methods.xTruncate = [](sqlite3_file* p, sqlite3_int64 size) {
      return Of(p)->real()->pMethods->xTruncate(Of(p)->real(), size);
    };
    disk->methods.xSync = [](sqlite3_file* p, int flags) {
      if (Of(p)->disk->fault == Fault::IoError) {
        Of(p)->disk->Failure();
        return SQLITE_IOERR_FSYNC;
      }
      return Of(p)->real()->pMethods->xSync(Of(p)->real(), flags);
    };
    disk->methods.xFileSize = [](sqlite3_file* p, sqlite3_int64* size) {
      return Of(p)->real()->pMethods->xFileSize(Of(p)->real(), size);
    };
    disk->methods.xLock = [](sqlite3_file* p, int l) { return Of(p)->real()->pMethods->xLock(Of(p)->real(), l); };
    disk->methods.xUnlock = [](sqlite3_file* p, int l) { return Of(p)->real()->pMethods->xUnlock(Of(p)->real(), l); };
    disk->methods.xCheckReservedLock = [](sqlite3_file* p, int* out) {
      return Of(p)->real()->pMethods->xCheckReservedLock(Of(p)->real(), out);
    };
    disk->methods.xFileControl = [](sqlite3_file* p, int op, void* arg) {
      return Of(p)->real()->pMethods->xFileControl(Of(p)->real(), op, arg);
    };
    disk->methods.xSectorSize = [](sqlite3_file* p) { return Of(p)->real()->pMethods->xSectorSize(Of(p)->real()); };
    disk->methods.xDeviceCharacteristics = [](sqlite3_file* p) {
      return Of(p)->real()->pMethods->xDeviceCharacteristics(Of(p)->real());
    };
    // The store keeps a rollback journal: no shared memory, no memory maps.
    disk->methods.iVersion = 1;
    f->base.pMethods = &disk->methods;
    return SQLITE_OK;
  }

  sqlite3_vfs* real = nullptr;
  sqlite3_vfs vfs{};
  sqlite3_io_methods methods{};
};

}  // namespace engine_test
