// The "dialog" plugin: the native file chooser and message dialogs. open answers a path, a list
// of paths when "multiple" is set, or null when cancelled; save a path or null; message true when
// the user confirmed.
#include "core/text.hpp"
#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/plugins.hpp"

namespace quillora::platform {

namespace {

// Builds the chooser's options from the "options" object. A missing "options" reads as an empty
// object, so every field takes its default: empty title and path, no directory or multiple mode,
// no filters. A "filters" value that is not a list is ignored rather than refused, as is any
// extension that is not a string.
FileDialogOptions file_options(const PluginArgs& a) {
    const PluginArgs o = a.object("options");
    FileDialogOptions out;
    out.title = o.optional_text("title").value_or("");
    out.default_path = o.optional_text("defaultPath").value_or("");
    // A NUL inside the default path refuses the command before any dialog opens; the throw reaches
    // the refusal in TablePlugin::run.
    if (text::has_nul(out.default_path)) throw PluginError("invalid defaultPath: " + std::string(text::kNulInPath));
    out.directory = o.flag("directory", false);
    out.multiple = o.flag("multiple", false);
    if (const json::Node* filters = o.find("filters"); filters && filters->kind == json::Node::Kind::Array) {
        for (const json::Node& f : filters->items) {
            FileFilter filter;
            // Reading each filter through item notes its keys as "options.filters.name". A filter
            // that is not an object reads as empty, giving a filter with an empty name and no
            // extensions.
            const PluginArgs fa = o.item("filters", f);
            filter.name = fa.optional_text("name").value_or("");
            if (const json::Node* ext = fa.find("extensions"); ext && ext->kind == json::Node::Kind::Array)
                for (const json::Node& e : ext->items)
                    if (e.kind == json::Node::Kind::String) filter.extensions.push_back(e.text);
            out.filters.push_back(std::move(filter));
        }
    }
    return out;
}

class DialogPlugin final : public TablePlugin {
public:
    explicit DialogPlugin(DialogBackend& backend) : TablePlugin("dialog"), m_backend(backend) {
        add_async("open", [this](const PluginArgs& a, const Caller&, const std::function<void(commands::Reply)>& done) {
            const FileDialogOptions options = file_options(a);
            // multiple is copied into the callback because options is gone when the backend
            // answers after the body returns.
            m_backend.open(options, [done, multiple = options.multiple](std::vector<std::string> paths) {
                // No paths means cancelled and answers null. Without "multiple", only the first
                // path is answered; with it, a list is answered even for one path, e.g. ["/a"].
                if (paths.empty()) return done(commands::Reply::ok(nullptr));
                if (!multiple) return done(commands::Reply::ok(paths.front()));
                done(commands::Reply::ok(json::Ordered(paths)));
            });
        });
        add_async("save", [this](const PluginArgs& a, const Caller&, const std::function<void(commands::Reply)>& done) {
            m_backend.save(file_options(a), [done](const std::optional<std::string>& path) {
                done(commands::Reply::ok(json::text_or_null(path)));
            });
        });
        add_async("message", [this](const PluginArgs& a, const Caller&,
                                    const std::function<void(commands::Reply)>& done) {
            MessageDialogOptions o;
            o.message = a.text("message");
            o.title = a.optional_text("title").value_or("");
            o.kind = a.optional_text("kind").value_or("info");
            // okButtonLabel wins over okLabel, and neither gives an empty label. The inner
            // value_or argument is evaluated first, so okLabel is always read, and a non-string
            // okLabel refuses the command even when okButtonLabel is set.
            o.ok_label = a.optional_text("okButtonLabel").value_or(a.optional_text("okLabel").value_or(""));
            o.cancel_label = a.optional_text("cancelButtonLabel").value_or(a.optional_text("cancelLabel").value_or(""));
            m_backend.message(o, [done](bool confirmed) { done(commands::Reply::ok(confirmed)); });
        });
    }

private:
    DialogBackend& m_backend;
};

}  // namespace

std::unique_ptr<Plugin> make_dialog_plugin(DialogBackend& dialogs) { return std::make_unique<DialogPlugin>(dialogs); }

}  // namespace quillora::platform
