#pragma once
// The back end's layers and the one rule between them: a source file under src/ includes headers
// of its own layer and of the layers below it, never one above, and never one of a layer that
// stands beside its own. The build links each layer's library against the ones below it only,
// but a header included upward compiles as long as it is inline, and the layers then knot
// together unnoticed; this check keeps the includes in the order the libraries are.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::include_layers {

/// A layer: its folder under src/ and its height; layers of one height stand side by side.
struct Layer {
    std::string_view folder;
    int height;
};

/// The layers from the bottom up.
[[nodiscard]] std::span<const Layer> layers();

/// The layer a path under src/ ("services/account.hpp") lies in; none outside every layer.
[[nodiscard]] std::optional<Layer> layer_of(std::string_view path);

/// Why the file `from` may not include `included` (both paths under src/, as the include names
/// it); none when it may.
[[nodiscard]] std::optional<std::string> include_refusal(std::string_view from, std::string_view included);

/// One include against the order.
struct Fault {
    std::string file;  ///< under src/
    int line;          ///< from 1
    std::string included;
    std::string why;
};

/// The quoted includes of the text of the file `from` (a path under src/) that break the order.
[[nodiscard]] std::vector<Fault> faults_in(std::string_view from, std::string_view text);

/// Every fault of the C++ sources (.cpp, .hpp, .hpp.in) below `src`, in the order of their paths.
[[nodiscard]] std::vector<Fault> faults_below(const std::filesystem::path& src);

}  // namespace quillora::include_layers
