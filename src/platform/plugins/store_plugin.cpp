// The "store" plugin: key-value stores kept as JSON files under the application data folder.
// The page loads a store by path and holds it by resource id; changes are written back at once
// unless the page loaded it with autoSave false, and always on save. A file that is not a JSON
// object is moved aside as NAME.broken-TIME when the store is loaded, with a warning in the log,
// and the store starts empty.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <climits>
#include <unistd.h>

#include "core/text.hpp"
#include "os/logging.hpp"
#include "core/private_files.hpp"
#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/plugins.hpp"

namespace quillora::platform {

namespace fs = std::filesystem;

namespace {

// A store file's text that is not a JSON object.
struct UnreadableStore : PluginError {
    using PluginError::PluginError;
};

// The store in the file: an empty one when there is no file. Throws UnreadableStore when the text
// is not a JSON object, PluginError when the file cannot be read.
json::Ordered parse_store_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ec;
        if (!fs::exists(path, ec)) return json::Ordered::object();
        throw PluginError("failed to read store file " + path.string() + ": " + std::strerror(errno));
    }
    std::error_code ec;
    if (fs::is_directory(path, ec))
        throw PluginError("failed to read store file " + path.string() + ": " + std::strerror(EISDIR));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw PluginError("failed to read store file " + path.string() + ": " + std::strerror(errno));
    json::Ordered data;
    try {
        data = json::Ordered::parse(text.str());
    } catch (const std::exception& e) {
        throw UnreadableStore("failed to deserialize store file " + path.string() + ": " + e.what());
    }
    if (!data.is_object())
        throw UnreadableStore("failed to deserialize store file " + path.string() + ": not a JSON object");
    return data;
}

// "20261216T070512Z": when a damaged file was set aside.
std::string utc_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    return stamp;
}

}  // namespace

json::Ordered read_store_file(const fs::path& path) { return parse_store_file(path); }

json::Ordered open_store_file(const fs::path& path) {
    try {
        return parse_store_file(path);
    } catch (const UnreadableStore& e) {
        // A damaged file would fail every load, and with it what the page keeps there (the
        // agreement would be asked at every start): keep it aside for a look and start afresh.
        std::string aside = path.string() + ".broken-" + utc_stamp();
        std::error_code ec;
        for (int n = 2; fs::exists(aside, ec); ++n)
            aside = path.string() + ".broken-" + utc_stamp() + "-" + std::to_string(n);
        fs::rename(path, aside, ec);
        if (ec) throw PluginError(std::string(e.what()) + "; it could not be moved aside: " + ec.message());
        logging::warn(logging::kAppTarget,
                      std::string(e.what()) + "; kept as " + fs::path(aside).filename().string() + ", started afresh");
        return json::Ordered::object();
    }
}

void write_store_file(const fs::path& path, const json::Ordered& data) {
    std::error_code ec;
    files::create_private_folders(path.parent_path(), ec);
    if (ec) throw PluginError("failed to create folder " + path.parent_path().string() + ": " + ec.message());
    const std::string text = data.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    const fs::path temp = path.string() + ".tmp-" + std::to_string(::getpid());
    // Readable by the user alone, as every file of the profile.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw PluginError("failed to write store file " + path.string() + ": " + std::strerror(errno));
    std::size_t written = 0;
    bool ok = true;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    const int saved_errno = errno;
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(ok ? errno : saved_errno);
        ::unlink(temp.c_str());
        throw PluginError("failed to write store file " + path.string() + ": " + why);
    }
}

fs::path store_file_path(const fs::path& data_dir, std::string_view path) {
    // The file the system would open is the one the page named, or none: a NUL byte would end
    // the name early (and the store would live in another file), and a name longer than the file
    // system allows would answer empty and then fail to save.
    if (text::has_nul(path)) throw PluginError("invalid store path: " + std::string(text::kNulInPath));
    const fs::path relative(path);
    if (path.empty() || relative.is_absolute()) throw PluginError("store path must be relative: " + std::string(path));
    for (const auto& part : relative)
        if (part == "..")
            throw PluginError("store path must stay in the application data folder: " + std::string(path));
    fs::path file = data_dir / relative;
    long name_max = ::pathconf(data_dir.c_str(), _PC_NAME_MAX);
    if (name_max <= 0) name_max = NAME_MAX;
    for (const auto& part : relative)
        if (part.native().size() > static_cast<std::size_t>(name_max))
            throw PluginError("invalid store path: the name " +
                              std::string(text::truncate_at_char_boundary(part.native(), 64)) + "... has " +
                              std::to_string(part.native().size()) + " bytes, more than the " +
                              std::to_string(name_max) + " the file system allows");
    if (file.native().size() >= PATH_MAX)
        throw PluginError("invalid store path: it makes a path of " + std::to_string(file.native().size()) +
                          " bytes, more than the " + std::to_string(PATH_MAX - 1) + " the system allows");
    return file;
}

namespace {

struct Store final : Resource {
    fs::path file;
    std::string path;  ///< as the page gave it
    json::Ordered data;
    json::Ordered defaults;
    bool auto_save = true;
};

class StorePlugin final : public TablePlugin {
public:
    StorePlugin(ResourceTable& table, DataDir data_dir)
        : TablePlugin("store"), m_table(table), m_data_dir(std::move(data_dir)) {
        add("load", [this](const PluginArgs& a, const Caller&) { return json::Ordered(load(a)); });
        add("get_store", [this](const PluginArgs& a, const Caller&) {
            const std::string path = a.text("path");
            auto id = m_table.find_if<Store>([&](const Store& s) { return s.path == path; });
            return id ? json::Ordered(*id) : json::Ordered(nullptr);
        });
        add("get", [this](const PluginArgs& a, const Caller&) {
            const std::string key = a.text("key");
            auto s = store(a);
            json::Ordered out = json::Ordered::array();
            auto it = s->data.find(key);
            out.push_back(it == s->data.end() ? json::Ordered(nullptr) : *it);
            out.push_back(it != s->data.end());
            return out;
        });
        add("set", [this](const PluginArgs& a, const Caller&) {
            const std::string key = a.text("key");
            const json::Node* value = a.find("value");
            auto s = store(a);
            s->data[key] = value ? value->to_json() : json::Ordered(nullptr);
            changed(*s);
            return json::Ordered(nullptr);
        });
        add("has", [this](const PluginArgs& a, const Caller&) {
            return json::Ordered(store(a)->data.contains(a.text("key")));
        });
        add("delete", [this](const PluginArgs& a, const Caller&) {
            auto s = store(a);
            const bool removed = s->data.erase(a.text("key")) > 0;
            if (removed) changed(*s);
            return json::Ordered(removed);
        });
        add("clear", [this](const PluginArgs& a, const Caller&) {
            auto s = store(a);
            s->data = json::Ordered::object();
            changed(*s);
            return json::Ordered(nullptr);
        });
        add("reset", [this](const PluginArgs& a, const Caller&) {
            auto s = store(a);
            s->data = s->defaults;
            changed(*s);
            return json::Ordered(nullptr);
        });
        add("keys", [this](const PluginArgs& a, const Caller&) {
            json::Ordered out = json::Ordered::array();
            for (const auto& [k, v] : store(a)->data.items()) out.push_back(k);
            return out;
        });
        add("values", [this](const PluginArgs& a, const Caller&) {
            json::Ordered out = json::Ordered::array();
            for (const auto& [k, v] : store(a)->data.items()) out.push_back(v);
            return out;
        });
        add("entries", [this](const PluginArgs& a, const Caller&) {
            json::Ordered out = json::Ordered::array();
            for (const auto& [k, v] : store(a)->data.items()) out.push_back(json::Ordered::array({k, v}));
            return out;
        });
        add("length", [this](const PluginArgs& a, const Caller&) { return json::Ordered(store(a)->data.size()); });
        add("reload", [this](const PluginArgs& a, const Caller&) {
            auto s = store(a);
            s->data = read_store_file(s->file);
            return json::Ordered(nullptr);
        });
        add("save", [this](const PluginArgs& a, const Caller&) {
            auto s = store(a);
            write_store_file(s->file, s->data);
            return json::Ordered(nullptr);
        });
    }

private:
    std::uint32_t load(const PluginArgs& a) {
        const std::string path = a.text("path");
        const json::Node* defaults = a.find("defaults");
        // autoSave may be a boolean or a debounce time in milliseconds; any number saves.
        const json::Node* auto_save = a.find("autoSave");
        if (auto id = m_table.find_if<Store>([&](const Store& s) { return s.path == path; })) return *id;
        const std::optional<fs::path> dir = m_data_dir ? m_data_dir() : std::nullopt;
        if (!dir) throw PluginError("the application data folder cannot be resolved");
        auto s = std::make_shared<Store>();
        s->path = path;
        s->file = store_file_path(*dir, path);
        s->defaults = defaults && defaults->is_object() ? defaults->to_json() : json::Ordered::object();
        if (auto_save && auto_save->kind == json::Node::Kind::Bool) s->auto_save = auto_save->boolean;
        json::Ordered data = open_store_file(s->file);
        s->data = s->defaults;
        for (const auto& [k, v] : data.items()) s->data[k] = v;
        return m_table.add(std::move(s));
    }

    std::shared_ptr<Store> store(const PluginArgs& a) const {
        const std::int64_t rid = a.integer("rid");
        auto s = rid < 0 || rid > UINT32_MAX ? nullptr : m_table.get<Store>(static_cast<std::uint32_t>(rid));
        if (!s) throw PluginError("resource id " + std::to_string(rid) + " is invalid");
        return s;
    }

    static void changed(Store& s) {
        if (s.auto_save) write_store_file(s.file, s.data);
    }

    ResourceTable& m_table;
    DataDir m_data_dir;
};

}  // namespace

std::unique_ptr<Plugin> make_store_plugin(ResourceTable& resources, DataDir data_dir) {
    return std::make_unique<StorePlugin>(resources, std::move(data_dir));
}

}  // namespace quillora::platform
