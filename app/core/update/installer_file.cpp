/*
 * Keeps a downloaded installer in a private folder with a fresh random name, and pins the file
 * from its hashing to its launch. create makes the folder and opens the file exclusively for
 * writing through _writer. sealAndHash closes the writer, reopens the file read-only, keeps that
 * handle in Held and hashes through a duplicate of it. stillHeld then compares the held file's
 * identity with whatever the path names now, and discard closes both handles and removes the file
 * and folder at any stage.
 */
#include "app/core/update/installer_file.h"

#include <QDir>

#include <sodium.h>

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kivo {
namespace {

// Appends the path in native separators, so the thrown message names the exact location that
// failed.
[[noreturn]] void fail(const std::string& what, const QString& path) {
  throw std::runtime_error(what + " " + QDir::toNativeSeparators(path).toStdString());
}

// Sixteen random bytes become 32 hex digits, so each folder name is new and cannot be predicted;
// hex has room for those digits plus the terminator sodium_bin2hex writes.
QString randomName() {
  if (sodium_init() < 0) throw std::runtime_error("the random source failed to start");
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return QStringLiteral("kivo-update-") + QString::fromLatin1(hex);
}

#ifdef _WIN32
// Win32 wide-character calls get backslash separators.
std::wstring wide(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

// Full control for SYSTEM and Administrators only, not inherited from the parent.
constexpr wchar_t kPrivateSddl[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// The system's temporary folder: standard users may add entries there but never remove or
// rename someone else's.
QString systemTemp() {
  // Reads the Windows folder from the system rather than from TEMP or other values the user
  // controls. A result of 0 means failure, and MAX_PATH or more means the path did not fit the
  // buffer.
  wchar_t windows[MAX_PATH];
  const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) throw std::runtime_error("no Windows folder");
  return QString::fromWCharArray(windows, static_cast<int>(length)) + QStringLiteral("\\Temp");
}

// Two handles name the same file when the volume serial and the 64-bit file index agree. The probe
// must also not be a reparse point, so a link leading to the held file still counts as different.
// Any failed query yields false.
bool sameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow && !(y.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}
#endif

}  // namespace

// Reads in 64 KiB chunks until read returns nothing. Because a read error also returns an empty
// chunk, atEnd then tells a finished device from a failed read. An empty device hashes as zero
// bytes.
std::string sha256Hex(QIODevice& in) {
  if (sodium_init() < 0) throw std::runtime_error("the hashing library failed to start");
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  QByteArray chunk;
  while (!(chunk = in.read(64 * 1024)).isEmpty()) {
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(chunk.constData()),
                              static_cast<unsigned long long>(chunk.size()));
  }
  if (!in.atEnd()) {
    throw std::runtime_error("cannot read " + in.errorString().toStdString());
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// Owns the pinning handle and the reader over its duplicate. The destructor closes the reader's
// copy first and then the original, so each descriptor is closed once.
struct InstallerFile::Held {
  QFile reader;
#ifdef _WIN32
  HANDLE handle = INVALID_HANDLE_VALUE;
  ~Held() {
    reader.close();
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
#else
  int fd = -1;
  ~Held() {
    reader.close();
    if (fd >= 0) ::close(fd);
  }
#endif
};

// The random folder is made and checked before the file is placed in it; any failure after the
// folder exists goes through discard, so no half-made folder is left behind.
std::unique_ptr<InstallerFile> InstallerFile::create(const QString& parent,
                                                     const QString& fileName) {
  std::unique_ptr<InstallerFile> file(new InstallerFile);
#ifdef _WIN32
  // An empty parent selects the system's temporary folder rather than the user's.
  const QString base = parent.isEmpty() ? systemTemp() : parent;
  file->_folder = base + QStringLiteral("\\") + randomName();
  file->_path = file->_folder + QStringLiteral("\\") + fileName;
  // The descriptor is needed for both the folder and the file, so it is freed on every path after
  // them.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kPrivateSddl, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    fail("cannot describe the access of", file->_folder);
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  // CreateDirectoryW fails if the name already exists, so an entry created earlier under the same
  // random name is never reused.
  const bool made = CreateDirectoryW(wide(file->_folder).c_str(), &attributes) != FALSE;
  if (!made) {
    LocalFree(descriptor);
    fail("cannot create", file->_folder);
  }
  // A fresh name that turned out to be a link or junction is never written through.
  const DWORD folderAttributes = GetFileAttributesW(wide(file->_folder).c_str());
  if (folderAttributes == INVALID_FILE_ATTRIBUTES ||
      (folderAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    LocalFree(descriptor);
    fail("refused folder", file->_folder);
  }
  // CREATE_NEW refuses an existing name, FILE_FLAG_OPEN_REPARSE_POINT acts on a link itself
  // instead of its target, and FILE_SHARE_READ lets others read but not write or delete during the
  // download.
  HANDLE handle = CreateFileW(wide(file->_path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                              &attributes, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  LocalFree(descriptor);
  if (handle == INVALID_HANDLE_VALUE) {
    file->discard();
    fail("cannot create", file->_path);
  }
  // Wraps the Win32 handle in a C descriptor so QFile can own it. Once the wrap succeeds, the
  // descriptor owns the handle, which is why the handle is closed directly only when fd is
  // negative.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
  if (fd < 0 || !file->_writer.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    if (fd < 0) CloseHandle(handle);
    file->discard();
    fail("cannot write", file->_path);
  }
#else
  // mkdir with mode 0700 fails on an existing name, and lstat then confirms that the new entry is
  // a real directory and not a link.
  const QString base = parent.isEmpty() ? QDir::tempPath() : parent;
  file->_folder = base + QStringLiteral("/") + randomName();
  file->_path = file->_folder + QStringLiteral("/") + fileName;
  const QByteArray folder = QFile::encodeName(file->_folder);
  struct stat info;
  if (::mkdir(folder.constData(), 0700) != 0 || ::lstat(folder.constData(), &info) != 0 ||
      !S_ISDIR(info.st_mode)) {
    fail("cannot create", file->_folder);
  }
  // O_EXCL with O_CREAT refuses an existing file, O_NOFOLLOW refuses a symbolic link as the last
  // component, and O_CLOEXEC keeps the descriptor out of started processes.
  const int fd = ::open(QFile::encodeName(file->_path).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0 || !file->_writer.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    if (fd >= 0) ::close(fd);
    file->discard();
    fail("cannot write", file->_path);
  }
#endif
  return file;
}

InstallerFile::~InstallerFile() = default;

// Closes the writer first, so all written bytes are flushed before the read-only open sees the
// file. Held moves into _held only after both opens succeed; on a throw, the local unique_ptr
// closes whatever was opened.
std::string InstallerFile::sealAndHash() {
  _writer.close();
  auto held = std::make_unique<Held>();
#ifdef _WIN32
  // No other opener may write or delete while this handle is open; the start opens for reading.
  held->handle = CreateFileW(wide(_path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (held->handle == INVALID_HANDLE_VALUE) fail("cannot read", _path);
  // The reader works on a duplicate, so QFile's AutoCloseHandle closes only its copy and the
  // original keeps pinning the file after reading.
  HANDLE duplicate = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), held->handle, GetCurrentProcess(), &duplicate, 0,
                       FALSE, DUPLICATE_SAME_ACCESS)) {
    fail("cannot read", _path);
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(duplicate), 0);
  if (fd < 0) CloseHandle(duplicate);
#else
  // A separate read-only descriptor pins the file's identity, and dup gives the reader its own
  // descriptor, so held->fd stays open for fstat in stillHeld.
  held->fd = ::open(QFile::encodeName(_path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (held->fd < 0) fail("cannot read", _path);
  const int fd = ::dup(held->fd);
#endif
  if (fd < 0 || !held->reader.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    fail("cannot read", _path);
  }
  _held = std::move(held);
  // Hashes through the very open file that stays held, so the checked bytes belong to the identity
  // stillHeld compares later.
  return sha256Hex(_held->reader);
}

// False before sealAndHash. On Windows, the probe opens the name with every share mode and without
// following a link, so that only identity is compared.
bool InstallerFile::stillHeld() const {
  if (!_held) return false;
#ifdef _WIN32
  HANDLE probe = CreateFileW(wide(_path).c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  const bool same = sameFile(_held->handle, probe);
  CloseHandle(probe);
  return same;
#else
  // lstat does not follow a final link, and S_ISREG rejects one. Device and inode must match the
  // held descriptor, so a file that was replaced or renamed over fails.
  struct stat held, named;
  return ::fstat(_held->fd, &held) == 0 &&
         ::lstat(QFile::encodeName(_path).constData(), &named) == 0 && S_ISREG(named.st_mode) &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
#endif
}

// Works at any stage: closing a closed writer and resetting an empty Held do nothing. The held
// handles close before removal, and rmdir removes the folder only when it is empty.
void InstallerFile::discard() {
  _writer.close();
  _held.reset();
  QFile::remove(_path);
  QDir().rmdir(_folder);
}

}  // namespace kivo
