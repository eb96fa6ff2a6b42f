// The development update channel: "latest.json" at the two endpoint paths the build's default
// channel names, and the package it offers. The files come from the build's dev-update folder
// (quillora-update-sign dev-channel): "channel.json" (version and notes), "package" and its
// minisign signature "package.minisig". Each request reads them afresh.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "dev_server.hpp"

namespace devservice {

namespace {

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string base64(std::string_view bytes) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        for (int s : {18, 12, 6, 0}) out += table[(v >> s) & 63];
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

#if defined(__aarch64__)
constexpr const char* kPlatform = "linux-aarch64";
#else
constexpr const char* kPlatform = "linux-x86_64";
#endif

void not_offered(httplib::Response& res, const std::string& what) {
    res.status = 404;
    res.set_content("the development update channel has no " + what + " (build the dev_update_channel target)",
                    "text/plain");
}

}  // namespace

void add_update_api(DevServer& server, const std::string& dir) {
    const std::filesystem::path folder = dir;
    auto manifest = [folder](const httplib::Request& req, httplib::Response& res, std::size_t) {
        const auto channel = read_file(folder / "channel.json");
        const auto signature = read_file(folder / "package.minisig");
        if (!channel || !signature) return not_offered(res, "package");
        Json info = Json::parse(*channel, nullptr, false);
        if (info.is_discarded() || !info.is_object()) return not_offered(res, "readable channel.json");
        const std::string host = req.get_header_value("Host");
        Json out = Json::object();
        out["version"] = info.value("version", "0.0.0");
        out["notes"] = info.value("notes", "");
        out["pub_date"] = "2026-01-01T00:00:00Z";
        out["platforms"] = Json::object();
        // The package is the build's own program, so it is offered for this machine's platform.
        out["platforms"][kPlatform] = {{"url", "http://" + host + "/update/download/package"},
                                       {"signature", base64(*signature)}};
        DevServer::reply(res, out);
    };
    server.get("/update/raw/master/latest.json", manifest);
    server.get("/update/releases/latest/download/latest.json", manifest);
    // A channel that offers nothing, for runs that are not about updating.
    server.get("/update/none/latest.json",
               [](const httplib::Request&, httplib::Response& res, std::size_t) { res.status = 204; });
    // The package (the build's program, tens of MiB) is sent from the file as it is read, so
    // that its head goes out at once.
    server.get("/update/download/package", [folder](const httplib::Request&, httplib::Response& res, std::size_t) {
        auto file = std::make_shared<std::ifstream>(folder / "package", std::ios::binary);
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(folder / "package", ec);
        if (!*file || ec) return not_offered(res, "package");
        res.set_content_provider(static_cast<std::size_t>(size), "application/octet-stream",
                                 [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     std::array<char, std::size_t{64} * 1024> buffer{};
                                     file->seekg(static_cast<std::streamoff>(offset));
                                     file->read(buffer.data(),
                                                static_cast<std::streamsize>(std::min(length, buffer.size())));
                                     const auto n = static_cast<std::size_t>(file->gcount());
                                     return n > 0 && sink.write(buffer.data(), n);
                                 });
    });
}

}  // namespace devservice
