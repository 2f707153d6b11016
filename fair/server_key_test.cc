#include "fair/server_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testing/temp_dir.h"

namespace nuruka {
namespace fair {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class ServerKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Init()); }
  std::string path() const { return dir_.path() + "/" + kServerKeyFile; }
  TempDir dir_;
};

TEST_F(ServerKeyTest, MadeAtFirstStartWithMode0600AndReadBackAfter) {
  ServerKey first, second;
  std::string why;
  ASSERT_TRUE(ServerKey::LoadOrCreate(dir_.path(), &first, &why)) << why;
  struct stat st;
  ASSERT_EQ(0, stat(path().c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  ASSERT_TRUE(ServerKey::LoadOrCreate(dir_.path(), &second, &why)) << why;
  EXPECT_EQ(first.public_key(), second.public_key());
  const std::string message = "head";
  EXPECT_TRUE(
      VerifySignature(first.public_key(), message, second.Sign(message)));
  // No temporary file is left behind.
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    names += entry.path().filename().string() + " ";
  }
  EXPECT_EQ(std::string(kServerKeyFile) + " ", names);
}

TEST_F(ServerKeyTest, BrokenForeignOrExposedFileIsAnErrorAndKept) {
  static const struct {
    const char* content;
    mode_t mode;
    const char* says;
  } kCases[] = {
      {"", 0600, "not a nuruka server key"},
      {"nuruka-server-key-1\n0123\n", 0600, "not a nuruka server key"},
      {"-----BEGIN OPENSSH PRIVATE KEY-----\n", 0600,
       "not a nuruka server key"},
      {"nuruka-server-key-1\n"
       "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\n",
       0644, "may be read by others"},
  };
  for (const auto& c : kCases) {
    { std::ofstream(path(), std::ios::binary) << c.content; }
    ASSERT_EQ(0, chmod(path().c_str(), c.mode));
    ServerKey key;
    std::string why;
    EXPECT_FALSE(ServerKey::LoadOrCreate(dir_.path(), &key, &why)) << c.content;
    EXPECT_NE(std::string::npos, why.find(c.says)) << why;
    EXPECT_NE(std::string::npos, why.find(path())) << why;
    EXPECT_EQ(c.content, Slurp(path()));
  }
}

TEST_F(ServerKeyTest, SignatureHoldsOnlyForItsKeyAndMessage) {
  Bytes32 seed{};
  const ServerKey a = ServerKey::FromSeed(seed);
  seed[0] = 1;
  const ServerKey b = ServerKey::FromSeed(seed);
  const std::string signature = a.Sign("head 12");
  EXPECT_TRUE(VerifySignature(a.public_key(), "head 12", signature));
  EXPECT_FALSE(VerifySignature(b.public_key(), "head 12", signature));
  EXPECT_FALSE(VerifySignature(a.public_key(), "head 13", signature));
  EXPECT_FALSE(VerifySignature(a.public_key(), "head 12", signature.substr(1)));
}

}  // namespace
}  // namespace fair
}  // namespace nuruka
