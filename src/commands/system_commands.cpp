// greet, get_system_info and read_text_file: commands that touch neither the database nor the
// online service. read_text_file reads a regular file of at most 16 MiB, on the pool of local work.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/dispatcher.hpp"
#include "commands/rows.hpp"
#include "core/identity.hpp"
#include "core/text.hpp"

namespace quillora::commands {

namespace {

struct GreetInput {
    std::string name;
};

std::string greet(CommandContext&, const GreetInput& in) {
    const std::string& name = in.name;
    if (name.empty()) throw CommandFailure({"INVALID_INPUT", "名称不能为空"});
    return "Hello, " + name + "! 来自 Quillora 后端的问候。";
}

// The one record whose keys are not in camel case.
struct SystemInfo {
    std::string os;
    std::string arch;
    std::string app_version;
    std::string data_dir;
};

const RecordSchema<SystemInfo>& schema_of(records::Tag<SystemInfo>) {
    namespace k = json::kinds;
    static const RecordSchema<SystemInfo> schema(
        "SystemInfo",
        {records::field("os", &SystemInfo::os, k::text()), records::field("arch", &SystemInfo::arch, k::text()),
         records::field("app_version", &SystemInfo::app_version, k::text()),
         records::field("data_dir", &SystemInfo::data_dir, k::text())});
    return schema;
}

SystemInfo get_system_info(CommandContext& ctx) {
    std::optional<std::filesystem::path> dir;
    try {
        if (ctx.env().data_dir) dir = ctx.env().data_dir();
    } catch (...) {
        dir.reset();
    }
    return {std::string(identity::kOs), std::string(identity::kArch), std::string(identity::kVersion),
            dir ? text::utf8_lossy(dir->string()) : std::string("unknown")};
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

class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (m_fd >= 0) ::close(m_fd);
    }
    [[nodiscard]] int get() const noexcept { return m_fd; }

private:
    int m_fd;
};

// The import text is a list of songs: a file larger than this is not one.
constexpr std::size_t kMaxTextFileBytes = std::size_t{16} * 1024 * 1024;

std::string read_text_file(CommandContext&, const ReadTextFileInput& input) {
    const std::string& path = input.path;
    if (path.find('\0') != std::string::npos) read_failure("file name contained an unexpected NUL byte");
    // Without O_NONBLOCK the open of a FIFO would wait for a writer; only regular files are read.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) read_failure(os_error_text(errno));
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) read_failure(os_error_text(errno));
    if (S_ISDIR(st.st_mode)) read_failure(os_error_text(EISDIR));
    if (!S_ISREG(st.st_mode)) read_failure("not a regular file");
    const auto too_large = [] { read_failure("file is larger than 16 MiB"); };
    if (static_cast<std::uint64_t>(st.st_size) > kMaxTextFileBytes) too_large();
    // The size sizes the buffer; a file that grows while it is read still stops at the limit.
    std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > kMaxTextFileBytes) too_large();
            bytes.resize(std::min(kMaxTextFileBytes + 1, bytes.size() * 2));
        }
        const ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) read_failure(os_error_text(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    if (!text::is_valid_utf8(bytes)) read_failure("stream did not contain valid UTF-8");
    return bytes;
}

}  // namespace

void add_system_commands(std::vector<CommandRow>& rows) {
    rows.push_back(command("greet", RunMode::Sync, false, {arg::text("name", &GreetInput::name)}, greet));
    rows.push_back(command("get_system_info", RunMode::Sync, false, get_system_info));
    // Off the thread of the synchronous commands: a slow disk or a large file holds no other
    // command, and no call waiting on the service holds it.
    rows.push_back(command("read_text_file", RunMode::Local, false, {arg::text("path", &ReadTextFileInput::path)},
                           read_text_file));
}

}  // namespace quillora::commands
