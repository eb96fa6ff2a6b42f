#include <sys/stat.h>

#include <gtest/gtest.h>

#include "os/key_file_protector.hpp"
#include "support/test_app.hpp"

using namespace quillora::os;
using quillora::testing_support::TempDir;

TEST(KeyFileProtector, RoundTripWithAPrivateKeyFile) {
    TempDir dir;
    KeyFileProtector p(dir.path() / "sub" / "credential.key");
    const std::string stored = p.protect("tok-123");
    EXPECT_EQ(stored.rfind(KeyFileProtector::kMarker, 0), 0u);
    EXPECT_EQ(stored.find("tok-123"), std::string::npos);
    EXPECT_NE(stored, p.protect("tok-123"));  // a fresh nonce each time
    EXPECT_EQ(p.unprotect(stored), "tok-123");
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / "sub" / "credential.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Another instance over the same file reads what the first wrote.
    EXPECT_EQ(KeyFileProtector(dir.path() / "sub" / "credential.key").unprotect(stored), "tok-123");
}

TEST(KeyFileProtector, PlainValuesPassAndForeignOrDamagedOnesGiveNone) {
    TempDir a, b;
    KeyFileProtector mine(a.path() / "k"), theirs(b.path() / "k");
    EXPECT_EQ(mine.unprotect("plain-token"), "plain-token");
    const std::string sealed = theirs.protect("x");
    EXPECT_FALSE(mine.unprotect(sealed));  // no key file of mine yet: none, and none is created
    EXPECT_FALSE(std::filesystem::exists(a.path() / "k"));
    (void)mine.protect("y");
    EXPECT_FALSE(mine.unprotect(sealed));  // another user's key
    EXPECT_FALSE(mine.unprotect(std::string(KeyFileProtector::kMarker) + "!!!"));
}
