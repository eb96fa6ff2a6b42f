#include <fstream>

#include <gtest/gtest.h>

#include "support/test_app.hpp"

using namespace quillora;
using commands::Reply;
using quillora::testing_support::TestApp;

TEST(Greet, AnswersANameAndRefusesTheEmptyOne) {
    TestApp t;
    EXPECT_EQ(t.ok("greet", {{"name", "Ada"}}).get<std::string>().rfind("Hello, Ada! ", 0), 0u);
    EXPECT_EQ(t.ok("greet", {{"name", " "}}).get<std::string>().rfind("Hello,  ! ", 0), 0u);
    Reply r = t.call("greet", {{"name", ""}});
    EXPECT_EQ(r.kind, Reply::Kind::Error);
    EXPECT_EQ(r.body, R"({"code":"INVALID_INPUT","message":"名称不能为空"})");
}

TEST(SystemInfo, DescribesThisProgramWithSnakeCaseKeys) {
    TestApp t;
    const auto info = t.ok("get_system_info");
    EXPECT_EQ(info.dump(),
              json::Ordered(
                  {{"os", "linux"}, {"arch", "x86_64"}, {"app_version", "0.2.2"}, {"data_dir", t.dir.path().string()}})
                  .dump());
}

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
    if (c.name == "folder") std::filesystem::create_directory(path);
    else if (c.name != "missing") std::ofstream(path, std::ios::binary) << c.bytes;
    Reply r = t.call("read_text_file", {{"path", path.string()}});
    if (c.ok) {
        ASSERT_EQ(r.kind, Reply::Kind::Ok) << r.body;
        EXPECT_EQ(json::Ordered::parse(r.body).get<std::string>(), c.expected);
    } else {
        ASSERT_EQ(r.kind, Reply::Kind::Error);
        auto payload = json::Ordered::parse(r.body);
        EXPECT_EQ(payload["code"], "FILE_READ_ERROR");
        EXPECT_EQ(payload["message"].get<std::string>().rfind(c.expected, 0), 0u) << payload["message"];
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, ReadTextFile,
    testing::Values(ReadCase{"utf8.txt", "\xEF\xBB\xBF晴天\r\n七里香\n", true, "\xEF\xBB\xBF晴天\r\n七里香\n"},
                    ReadCase{"empty.txt", "", true, ""},
                    ReadCase{"gbk.txt", "\xC7\xE7\xCC\xEC", false, "读取文件失败: stream did not contain valid UTF-8"},
                    ReadCase{"missing", "", false, "读取文件失败: No such file or directory"},
                    ReadCase{"folder", "", false, "读取文件失败: Is a directory"}),
    [](const auto& info) {
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), '.', '_');
        return n;
    });
