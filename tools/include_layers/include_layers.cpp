/*
 * Checks that quoted includes follow the layer order: a fixed table gives each top folder a
 * height, layer_of maps a path to its layer, and include_refusal compares the two layers' heights.
 * faults_in scans a file's text line by line with a regular expression, and faults_below collects
 * every source file under a folder, sorts them and runs faults_in on each.
 */
#include "include_layers/include_layers.hpp"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace quillora::include_layers {

namespace {

// The order of the libraries in CMakeLists.txt: each links only the ones below it. The os layer
// sits right above core so that every layer may use the operating system's services; the two
// hosts share the HTTP server below them and never reach into each other.
constexpr Layer kLayers[] = {
    {"core", 0},     {"os", 1},  {"database", 2},   {"services", 3},      {"commands", 4},
    {"platform", 5}, {"app", 6}, {"hosts/http", 7}, {"hosts/browser", 8}, {"hosts/desktop", 8},
};

// The path must be longer than the folder and have a slash right after it: "hosts/httpd/x.hpp" is
// not in "hosts/http", and "core" alone lies in no layer.
bool in_folder(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

std::span<const Layer> layers() { return kLayers; }

std::optional<Layer> layer_of(std::string_view path) {
    for (const Layer& layer : kLayers)
        if (in_folder(path, layer.folder)) return layer;
    return std::nullopt;
}

std::optional<std::string> include_refusal(std::string_view from, std::string_view included) {
    const std::optional<Layer> own = layer_of(from);
    const std::optional<Layer> target = layer_of(included);
    // The including file is checked first, so a file outside every layer is refused whatever it
    // includes.
    if (!own) return quoted(from) + " lies in no layer: put it in the layer's folder it belongs to";
    if (!target)
        return quoted(included) + " names no layer: include a header of src/ by its path there (\"core/text.hpp\")";
    // Any file under the same folder is allowed, sub-folders included.
    if (own->folder == target->folder) return std::nullopt;
    if (target->height > own->height)
        return quoted(own->folder) + " sits below " + quoted(target->folder) + " and must not include it";
    // Same height but a different folder, such as hosts/browser and hosts/desktop at 8: refused
    // even though neither is higher.
    if (target->height == own->height)
        return quoted(own->folder) + " and " + quoted(target->folder) +
               " stand side by side and never include each other; move what both need below them";
    return std::nullopt;
}

std::vector<Fault> faults_in(std::string_view from, std::string_view text) {
    // Anchored at the start of each line with only blanks allowed around the hash, so
    // commented-out includes and angle-bracket includes never match; static, so it is compiled
    // once.
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Fault> faults;
    std::istringstream lines{std::string(text)};
    std::string line;
    // The counter moves with every line read, matched or not, so the number stored is the file's
    // own line number.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::smatch match;
        if (!std::regex_search(line, match, kInclude)) continue;
        const std::string included = match[1].str();
        if (std::optional<std::string> why = include_refusal(from, included))
            faults.push_back({std::string(from), number, included, std::move(*why)});
    }
    return faults;
}

std::vector<Fault> faults_below(const std::filesystem::path& src) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        const auto ends_with = [&name](std::string_view end) {
            return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
        };
        // The .hpp.in suffix is tested separately, because a name ending in .hpp.in does not end
        // in .hpp.
        if (ends_with(".cpp") || ends_with(".hpp") || ends_with(".hpp.in")) files.push_back(entry.path());
    }
    // Sorting makes the result independent of the directory iteration order, which the filesystem
    // does not fix.
    std::sort(files.begin(), files.end());
    std::vector<Fault> faults;
    for (const std::filesystem::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // The path is made relative to src and written with forward slashes, so it starts with a
        // layer folder such as "services/records/song_records.cpp".
        std::vector<Fault> found = faults_in(file.lexically_relative(src).generic_string(), text.str());
        faults.insert(faults.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    return faults;
}

}  // namespace quillora::include_layers
