/*
 * Exercises the greet, get_system_info and read_text_file commands through TestApp, which runs a
 * command by name with JSON arguments. `ok` is used where success is expected and gives back the
 * parsed result, while `call` gives the raw Reply, whose kind is Ok or Error and whose body is
 * JSON text, so that error bodies can be compared. Each read_text_file case first creates what the
 * command must meet inside the app's temporary data folder: an ordinary file, a directory, nothing
 * at all, a FIFO or sparse files of chosen sizes.
 */
#include <fstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/test_app.hpp"

using namespace quillora;
using commands::Reply;
using quillora::testing_support::TestApp;

TEST(Greet, AnswersANameAndRefusesTheEmptyOne) {
    TestApp t;
    // rfind(prefix, 0) == 0 only checks that the greeting starts this way; whatever follows the
    // prefix is left free.
    EXPECT_EQ(t.ok("greet", {{"name", "Ada"}}).get<std::string>().rfind("Hello, Ada! ", 0), 0u);
    // A name of one space is not refused but greeted as given, so only the truly empty name counts
    // as empty.
    EXPECT_EQ(t.ok("greet", {{"name", " "}}).get<std::string>().rfind("Hello,  ! ", 0), 0u);
    Reply r = t.call("greet", {{"name", ""}});
    EXPECT_EQ(r.kind, Reply::Kind::Error);
    // The body is compared as exact text, so the key order (code, then message) is part of what
    // callers can rely on.
    EXPECT_EQ(r.body, R"({"code":"INVALID_INPUT","message":"名称不能为空"})");
}

TEST(SystemInfo, DescribesThisProgramWithSnakeCaseKeys) {
    TestApp t;
    const auto info = t.ok("get_system_info");
    // Comparing the dumps of an ordered object pins the values and the key order, and data_dir
    // must be the test's own temporary folder.
    EXPECT_EQ(info.dump(),
              json::Ordered(
                  {{"os", "linux"}, {"arch", "x86_64"}, {"app_version", "0.2.2"}, {"data_dir", t.dir.path().string()}})
                  .dump());
}

// One read scenario: name also picks the setup ("folder" makes a directory, "missing" makes
// nothing), bytes are written verbatim, and ok says which kind of reply is expected.
struct ReadCase {
    std::string name;
    std::string bytes;  // empty name: no file
    bool ok;
    std::string expected;  // the text, or the start of the message
};

class ReadTextFile : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadTextFile, ReturnsTheTextOrItsOwnFailure) {
    TestApp t;
    const auto& c = GetParam();
    std::filesystem::path path = t.dir.path() / c.name;
    // The "missing" name is never created, so the command meets an absent path.
    if (c.name == "folder") std::filesystem::create_directory(path);
    else if (c.name != "missing") std::ofstream(path, std::ios::binary) << c.bytes;
    Reply r = t.call("read_text_file", {{"path", path.string()}});
    if (c.ok) {
        ASSERT_EQ(r.kind, Reply::Kind::Ok) << r.body;
        // The body is a JSON string; parsed back, it must equal the bytes on disk, so nothing is
        // stripped or normalised.
        EXPECT_EQ(json::Ordered::parse(r.body).get<std::string>(), c.expected);
    } else {
        ASSERT_EQ(r.kind, Reply::Kind::Error);
        auto payload = json::Ordered::parse(r.body);
        EXPECT_EQ(payload["code"], "FILE_READ_ERROR");
        // Only the start of the message is checked, so any text after the expected part is
        // accepted.
        EXPECT_EQ(payload["message"].get<std::string>().rfind(c.expected, 0), 0u) << payload["message"];
    }
}

// The utf8 case keeps a byte-order mark and mixed line endings to show they come back untouched,
// and the gbk case holds bytes that are not UTF-8 and must be refused rather than replaced.
INSTANTIATE_TEST_SUITE_P(
    All, ReadTextFile,
    testing::Values(ReadCase{"utf8.txt", "\xEF\xBB\xBF晴天\r\n七里香\n", true, "\xEF\xBB\xBF晴天\r\n七里香\n"},
                    ReadCase{"empty.txt", "", true, ""},
                    ReadCase{"gbk.txt", "\xC7\xE7\xCC\xEC", false, "读取文件失败: stream did not contain valid UTF-8"},
                    ReadCase{"missing", "", false, "读取文件失败: No such file or directory"},
                    ReadCase{"folder", "", false, "读取文件失败: Is a directory"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "utf8.txt" becomes
        // "utf8_txt".
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), '.', '_');
        return n;
    });

// Only a regular file is read, and only up to 16 MiB: a FIFO must not wait for a writer (it would
// hold the command until one came), and a device or a huge file must not fill the memory.
TEST(ReadTextFile, ReadsRegularFilesOfAtMostSixteenMebibytesOnly) {
    TestApp t;
    const auto fifo = t.dir.path() / "pipe.txt";
    // A FIFO with no writer: opening it for reading would block, so it must be refused before any
    // open that waits.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto big = t.dir.path() / "big.txt";
    const auto limit = t.dir.path() / "limit.txt";
    std::ofstream(big).close();
    // resize_file makes a sparse file without writing data: 16 × 1024 × 1024 + 1 = 16777217 bytes,
    // one byte over the limit.
    std::filesystem::resize_file(big, std::uintmax_t{16} * 1024 * 1024 + 1);
    std::ofstream(limit).close();
    // Exactly 16777216 bytes, the largest size that must still be accepted.
    std::filesystem::resize_file(limit, std::uintmax_t{16} * 1024 * 1024);
    const std::pair<std::filesystem::path, std::string> refused[] = {
        {fifo, "读取文件失败: not a regular file"},
        {"/dev/zero", "读取文件失败: not a regular file"},
        {big, "读取文件失败: file is larger than 16 MiB"},
    };
    for (const auto& [path, message] : refused) {
        const Reply r = t.call("read_text_file", {{"path", path.string()}});
        ASSERT_EQ(r.kind, Reply::Kind::Error) << path;
        // The whole error body is compared, so the message carries no system text after the
        // reason.
        EXPECT_EQ(r.body, json::dump(json::Ordered({{"code", "FILE_READ_ERROR"}, {"message", message}})));
    }
    // NUL bytes are valid UTF-8: a file at the limit is read whole.
    const Reply whole = t.call("read_text_file", {{"path", limit.string()}});
    ASSERT_EQ(whole.kind, Reply::Kind::Ok);
    // The file holds only zero bytes, and all 16777216 of them come back in the string.
    EXPECT_EQ(json::Ordered::parse(whole.body).get<std::string>().size(), 16u * 1024 * 1024);
}
