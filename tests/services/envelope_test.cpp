// The envelope, page and list rules, read through a small element record.

#include <gtest/gtest.h>

#include "services/envelope.hpp"

using namespace quillora;
using services::parse_list_response;

namespace {

struct Item {
    std::optional<std::string> id;
    std::string name;
};

// The record is built once. id goes through the tolerant id kind, so it may be text, a number or
// null, while name must be text.
const json::Record<Item>& item_record() {
    static const json::Record<Item> record("Item", {json::field("id", &Item::id, json::kinds::id_text()),
                                                    json::field("name", &Item::name, json::kinds::text())});
    return record;
}

std::string joined(const std::vector<Item>& items) {
    std::string out;
    for (const Item& item : items) out += (item.id ? *item.id : "<none>") + ":" + item.name + ";";
    return out;
}

struct ListCase {
    const char* title;
    std::string body;
    std::string items;  // joined result; empty with error set means failure expected
    std::string error;  // exact message, or a prefix when it ends with "*"
};

class ListRule : public ::testing::TestWithParam<ListCase> {};

// A case expecting an error fails here if parsing succeeds, printing the items. A case expecting
// success stops at once if parsing throws, printing the message.
TEST_P(ListRule, PlainThenPaged) {
    const ListCase& c = GetParam();
    try {
        auto items = parse_list_response(c.body, item_record(), "测试列表");
        EXPECT_TRUE(c.error.empty()) << "succeeded: " << joined(items);
        EXPECT_EQ(joined(items), c.items);
    } catch (const AppError& e) {
        ASSERT_FALSE(c.error.empty()) << "failed: " << e.message();
        EXPECT_EQ(e.kind(), ErrorKind::Custom);
        if (c.error.back() == '*')
            EXPECT_TRUE(e.detail().starts_with(c.error.substr(0, c.error.size() - 1))) << e.detail();
        else EXPECT_EQ(e.detail(), c.error);
    }
}

// Prefix of the message when neither the plain-list reading nor the paged reading fits; the plain
// reading's error comes first.
const std::string kBoth = "解析 测试列表 失败: 非分页错误=";

// Envelopes come as an object or as a three-element array [code, msg, data], and data comes as a
// list or as a page whose records hold the list. A non-200 code ends parsing with msg, or with the
// status text when msg is absent. 2147483648 is one past the i32 maximum, and one bad element id
// fails the whole list.
INSTANTIATE_TEST_SUITE_P(
    Forms, ListRule,
    ::testing::Values(
        ListCase{"empty array", R"({"code":200,"data":[]})", "", ""},
        ListCase{"plain array", R"({"code":200,"msg":"ok","data":[{"id":1,"name":"晴天"},{"id":"a","name":"b"}]})",
                 "1:晴天;a:b;", ""},
        ListCase{"page with total", R"({"code":200,"data":{"records":[],"total":0}})", "", ""},
        ListCase{"page with records", R"({"total":2,"data":{"records":[{"name":"x","id":4.5}],"size":10},"code":200})",
                 "4.5:x;", ""},
        ListCase{"array envelope", R"([200, null, [{"name":"x","id":null}]])", "<none>:x;", ""},
        ListCase{"array page", R"([200, "ok", [[{"name":"y"}]]])", "<none>:y;", ""},
        ListCase{"extra keys", R"({"code":200,"x":{"y":[1,2]},"data":[{"name":"n","extra":true}]})", "<none>:n;", ""},
        ListCase{"500 with msg stops at the first reading", R"({"code":500,"msg":"服务器繁忙","data":null})", "",
                 "服务器繁忙"},
        ListCase{"401 bare", R"({"code":401})", "", "服务端返回错误状态: 401"},
        ListCase{"200 msg no data", R"({"code":200,"msg":"ok"})", "", "服务端响应缺少 data"},
        ListCase{"200 null data", R"({"code":200,"data":null})", "", "服务端响应缺少 data"},
        ListCase{"code as text", R"({"code":"200","data":[]})", "", kBoth + "invalid type*"},
        ListCase{"code as float", R"({"code":200.0,"data":[]})", "", kBoth + "invalid type*"},
        ListCase{"code out of range", R"({"code":2147483648,"data":[]})", "", kBoth + "invalid value*"},
        ListCase{"html page", "<html>oops</html>", "", kBoth + "*"},
        ListCase{"page without records", R"({"code":200,"data":{"total":0}})", "", kBoth + "*"},
        ListCase{"id true fails the whole list", R"({"code":200,"data":[{"id":1,"name":"a"},{"id":true,"name":"b"}]})",
                 "", kBoth + "expected string/number/null, got true*"},
        ListCase{"duplicate code", R"({"code":200,"code":200,"data":[]})", "", kBoth + "duplicate field `code`*"},
        ListCase{"trailing text", R"({"code":200,"data":[]} x)", "", kBoth + "*"},
        ListCase{"missing code", R"({"data":[]})", "", kBoth + "missing field `code`*"},
        ListCase{"two-element array", R"([200, null])", "", kBoth + "invalid length 2*"}),
    [](const ::testing::TestParamInfo<ListCase>& info) {
        std::string name;
        // Test names allow only letters, digits and underscores, so every other title character
        // becomes '_'.
        for (char ch : std::string(info.param.title)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// An empty msg still counts as a msg: message() stays empty instead of falling back to the status
// text that the bare 401 case gets.
TEST(ListRule, EmptyMsgOfAFailureIsKeptEmpty) {
    try {
        (void)parse_list_response(R"({"code":403,"msg":""})", item_record(), "x");
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "");
    }
}

TEST(ListRule, BothMessagesCarryTheirPositions) {
    try {
        (void)parse_list_response("{\n\"code\": \"200\"}", item_record(), "歌单");
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.detail(),
                  "解析 歌单 失败: 非分页错误=invalid type: string \"200\", expected i32 at line 2 column 13, "
                  "分页错误=invalid type: string \"200\", expected i32 at line 2 column 13");
    }
}

// The value form keeps data as an untyped node and leaves it empty for null. msg must still be
// text, and an array form with four elements is refused.
TEST(Envelope, ValueResponseKeepsAnyPayload) {
    auto envelope = services::parse_ruoyi_value_response(R"({"msg":"","code":200,"data":{"id":"7"}})");
    EXPECT_EQ(envelope.code, 200);
    EXPECT_EQ(envelope.msg, "");
    ASSERT_TRUE(envelope.data);
    EXPECT_EQ(envelope.data->compact(), R"({"id":"7"})");
    EXPECT_FALSE(services::parse_ruoyi_value_response(R"({"code":500,"data":null})").data);
    EXPECT_THROW((void)services::parse_ruoyi_value_response(R"({"code":200,"msg":3})"), json::Error);
    EXPECT_THROW((void)services::parse_ruoyi_value_response(R"([200,null,1,2])"), json::Error);
}

// ruoyi_data_or_error returns the payload on code 200, and false is kept as a real value rather
// than treated as missing. A number where a boolean is expected throws json::Error at parse time.
TEST(Envelope, SuccessRuleOnTypedPayloads) {
    auto text = services::parse_ruoyi_response(R"({"code":200,"data":"https://x/c.png"})", json::kinds::text());
    EXPECT_EQ(services::ruoyi_data_or_error(std::move(text)), "https://x/c.png");
    auto flag = services::parse_ruoyi_response(R"({"code":200,"data":false})", json::kinds::boolean());
    EXPECT_FALSE(services::ruoyi_data_or_error(std::move(flag)));
    EXPECT_THROW((void)services::parse_ruoyi_response(R"({"code":200,"data":1})", json::kinds::boolean()), json::Error);
}

struct IdCase {
    std::string json;
    std::optional<std::string> expected;
    std::string error;
};

class TolerantId : public ::testing::TestWithParam<IdCase> {};

// Integers that fit in 64 bits keep all their digits, and 12.0 keeps its decimal part. A value
// past the unsigned 64-bit maximum falls back to a double and prints as 1.8446744073709552e+19.
TEST_P(TolerantId, TextsAndNumbers) {
    const IdCase& c = GetParam();
    json::Node node = json::parse(c.json);
    if (c.error.empty()) {
        EXPECT_EQ(services::deserialize_id_text(node, json::Context()), c.expected);
    } else {
        try {
            (void)services::deserialize_id_text(node, json::Context());
            FAIL();
        } catch (const json::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

// Any other JSON type throws, and the message shows the offending value in compact form.
INSTANTIATE_TEST_SUITE_P(Values, TolerantId,
                         ::testing::Values(IdCase{"42", "42", ""}, IdCase{"\"42\"", "42", ""}, IdCase{"4.5", "4.5", ""},
                                           IdCase{"12.0", "12.0", ""}, IdCase{"-7", "-7", ""},
                                           IdCase{"18446744073709551615", "18446744073709551615", ""},
                                           IdCase{"18446744073709551616", "1.8446744073709552e+19", ""},
                                           IdCase{"null", std::nullopt, ""},
                                           IdCase{"true", std::nullopt, "expected string/number/null, got true"},
                                           IdCase{"[1,2]", std::nullopt, "expected string/number/null, got [1,2]"},
                                           IdCase{"{}", std::nullopt, "expected string/number/null, got {}"}));

}  // namespace
