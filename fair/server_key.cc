// Tested by server_key_test.cc.
#include "fair/server_key.h"

#include <errno.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace nuruka {
namespace fair {
namespace {

// The file: this first line, then the seed in hex and a newline.
constexpr std::string_view kFileTag = "nuruka-server-key-1\n";

std::string FileText(const Bytes32& seed) {
  return std::string(kFileTag) + Hex(seed) + "\n";
}

bool ParseFile(std::string_view text, Bytes32* seed) {
  if (text.substr(0, kFileTag.size()) != kFileTag) return false;
  text.remove_prefix(kFileTag.size());
  if (text.size() != 65 || text.back() != '\n') return false;
  return FromHex(text.substr(0, 64), seed);
}

std::string Failed(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads the key at `path`.  Returns 1 if read, 0 if there is no file, -1
// on an error (in *why).
int Read(const std::string& path, ServerKey* key, std::string* why) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return 0;
    *why = Failed("cannot open the server key", path);
    return -1;
  }
  struct stat st;
  std::string text;
  bool ok = fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    close(fd);
    *why = "the server key " + path + " is not a regular file";
    return -1;
  }
  if (ok && (st.st_mode & 077) != 0) {
    close(fd);
    *why = "the server key " + path +
           " may be read by others: make it mode 0600 (chmod 600) if it is "
           "still secret, or replace it";
    return -1;
  }
  char buffer[256];
  while (ok) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > 1024) break;
  }
  if (!ok) {
    *why = Failed("cannot read the server key", path);
    close(fd);
    return -1;
  }
  close(fd);
  Bytes32 seed;
  if (!ParseFile(text, &seed)) {
    *why = "the server key " + path +
           " is not a nuruka server key (broken or foreign): move it away "
           "to make a new key, which makes earlier exports unverifiable";
    return -1;
  }
  *key = ServerKey::FromSeed(seed);
  return 1;
}

// Makes a new key file at `path`: written under a temporary name, synced,
// then linked into place, which fails rather than replace a file that
// appeared meanwhile.  Returns 1 when made, 0 if another file took the name
// first, -1 on an error.
int Create(const std::string& dir, const std::string& path, const Bytes32& seed,
           std::string* why) {
  const std::string temporary =
      path + ".new." + std::to_string(static_cast<long>(getpid()));
  const int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *why = Failed("cannot create the server key", temporary);
    return -1;
  }
  const bool written = WriteAll(fd, FileText(seed)) && fsync(fd) == 0;
  const int write_errno = errno;
  close(fd);
  if (!written) {
    unlink(temporary.c_str());
    errno = write_errno;
    *why = Failed("cannot write the server key", temporary);
    return -1;
  }
  const bool linked = link(temporary.c_str(), path.c_str()) == 0;
  const int link_errno = errno;
  unlink(temporary.c_str());
  if (!linked) {
    if (link_errno == EEXIST) return 0;
    errno = link_errno;
    *why = Failed("cannot put the server key in place as", path);
    return -1;
  }
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  return 1;
}

}  // namespace

ServerKey ServerKey::FromSeed(const Bytes32& seed) {
  ServerKey key;
  key.seed_ = seed;
  crypto_sign_ed25519_seed_keypair(key.public_key_.data(),
                                   key.secret_key_.data(), seed.data());
  return key;
}

bool ServerKey::LoadOrCreate(const std::string& dir, ServerKey* key,
                             std::string* why) {
  const std::string path = dir + "/" + kServerKeyFile;
  int read = Read(path, key, why);
  if (read != 0) return read > 0;
  Bytes32 seed;
  randombytes_buf(seed.data(), seed.size());
  const int created = Create(dir, path, seed, why);
  sodium_memzero(seed.data(), seed.size());
  if (created < 0) return false;
  // Read back what is now there: ours, or the one that won the race.
  read = Read(path, key, why);
  if (read == 0)
    *why = "the server key " + path + " vanished after it was made";
  return read > 0;
}

std::string ServerKey::Sign(std::string_view message) const {
  std::string signature(crypto_sign_ed25519_BYTES, '\0');
  crypto_sign_ed25519_detached(
      reinterpret_cast<unsigned char*>(signature.data()), nullptr,
      reinterpret_cast<const unsigned char*>(message.data()), message.size(),
      secret_key_.data());
  return signature;
}

}  // namespace fair
}  // namespace nuruka
