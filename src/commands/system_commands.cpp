// greet, get_system_info and read_text_file: commands that touch neither the database nor the
// online service.

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "commands/dispatcher.hpp"
#include "commands/rows.hpp"
#include "core/identity.hpp"
#include "core/text.hpp"

namespace quillora::commands {

namespace {

struct GreetInput {
    std::string name;
};

json::Ordered greet(CommandContext&, const GreetInput& in) {
    const std::string& name = in.name;
    if (name.empty()) throw CommandFailure({"INVALID_INPUT", "名称不能为空"});
    return "Hello, " + name + "! 来自 Quillora 后端的问候。";
}

json::Ordered get_system_info(CommandContext& ctx, const Args&) {
    json::Ordered info = json::Ordered::object();
    info["os"] = identity::kOs;
    info["arch"] = identity::kArch;
    info["app_version"] = identity::kVersion;
    std::optional<std::filesystem::path> dir;
    try {
        if (ctx.env().data_dir) dir = ctx.env().data_dir();
    } catch (...) {
        dir.reset();
    }
    info["data_dir"] = dir ? text::utf8_lossy(dir->string()) : std::string("unknown");
    return info;
}

[[noreturn]] void read_failure(const std::string& detail) {
    throw CommandFailure({"FILE_READ_ERROR", "读取文件失败: " + detail});
}

std::string os_error_text(int err) {
    return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

struct ReadTextFileInput {
    std::string path;
};

json::Ordered read_text_file(CommandContext&, const ReadTextFileInput& input) {
    const std::string& path = input.path;
    if (path.find('\0') != std::string::npos) read_failure("file name contained an unexpected NUL byte");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) read_failure(os_error_text(errno));
    if (S_ISDIR(st.st_mode)) read_failure(os_error_text(EISDIR));
    std::ifstream in(path, std::ios::binary);
    if (!in) read_failure(os_error_text(errno ? errno : EACCES));
    std::string bytes;
    if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) read_failure(os_error_text(errno ? errno : EIO));
    if (!text::is_valid_utf8(bytes)) read_failure("stream did not contain valid UTF-8");
    return bytes;
}

}  // namespace

void add_system_commands(std::vector<CommandRow>& rows) {
    rows.push_back(command("greet", RunMode::Sync, false, {arg::text("name", &GreetInput::name)}, greet));
    rows.push_back({"get_system_info", RunMode::Sync, false, {}, get_system_info});
    rows.push_back(
        command("read_text_file", RunMode::Sync, false, {arg::text("path", &ReadTextFileInput::path)}, read_text_file));
}

}  // namespace quillora::commands
