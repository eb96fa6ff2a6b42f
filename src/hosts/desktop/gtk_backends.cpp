/*
 * Supplies the GTK-side dialogs, desktop notifications and global shortcuts. File and message
 * dialogs run without blocking: each call builds a dialog, puts its completion callback in a heap
 * job that is passed as the signal's data, and the response handler takes that job back, reports
 * the result and frees it. Notifications are kept per title in m_shown, so a repeated title
 * updates its earlier bubble, and a failed show drops that entry and throws. Each shortcut's
 * Binding is owned by m_bindings, and keybinder receives the Binding's address, so the Binding has
 * to stay alive until that key is unbound.
 */
#include "hosts/desktop/gtk_backends.hpp"

#include "hosts/desktop/accelerators.hpp"

#include <gtk/gtk.h>
#include <keybinder.h>
#include <libnotify/notify.h>
#include <stdexcept>
#include <vector>

namespace quillora::hosts {

namespace {

// A null parent leaves the dialog with no transient parent; the GTK_WINDOW cast is applied only to
// a non-null pointer.
GtkWindow* as_window(void* p) { return p ? GTK_WINDOW(p) : nullptr; }

void add_filters(GtkFileChooser* chooser, const platform::FileDialogOptions& o) {
    for (const auto& f : o.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        // For the extension "mp3" the patterns are "*.mp3" and "*.MP3". A mixed spelling such as
        // "Mp3" adds only those two forms, and a name with no letters, such as "123", adds one
        // pattern.
        for (const auto& ext : f.extensions) {
            // Patterns are matched with case, so both spellings are added.
            std::string lower = ext, upper = ext;
            for (auto& c : lower) c = static_cast<char>(g_ascii_tolower(c));
            for (auto& c : upper) c = static_cast<char>(g_ascii_toupper(c));
            gtk_file_filter_add_pattern(filter, ("*." + lower).c_str());
            if (upper != lower) gtk_file_filter_add_pattern(filter, ("*." + upper).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// Created in run_chooser and owned from then on by chooser_response, which deletes it when the
// handler returns.
struct ChooserJob {
    std::function<void(std::vector<std::string>)> done;
};

void chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Freed when this handler returns, even if done throws.
    std::unique_ptr<ChooserJob> job(static_cast<ChooserJob*>(data));
    std::vector<std::string> paths;
    if (response == GTK_RESPONSE_ACCEPT) {
        // Both the list and each string in it are newly allocated, so each path is copied and then
        // freed.
        GSList* list = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        for (GSList* it = list; it; it = it->next) {
            paths.emplace_back(static_cast<char*>(it->data));
            g_free(it->data);
        }
        g_slist_free(list);
    }
    // The dialog is released once its signal emission is over.
    g_idle_add(
        [](gpointer d) -> gboolean {
            g_object_unref(d);
            return G_SOURCE_REMOVE;
        },
        dialog);
    // On cancel, or on any response other than accept, the list is empty.
    job->done(std::move(paths));
}

void run_chooser(GtkWindow* parent, const platform::FileDialogOptions& o, GtkFileChooserAction action,
                 std::function<void(std::vector<std::string>)> done) {
    // Multiple selection is never enabled when saving.
    const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
    const std::string title = chooser_title(o, saving);
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title.c_str(), parent, action, saving ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_select_multiple(fc, o.multiple && !saving);
    if (saving) gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    add_filters(fc, o);
    const char* home = g_get_home_dir();
    // "/" is the starting point when the home folder is unknown.
    const ChooserStart start = chooser_start(o.default_path, saving, home ? home : "/");
    gtk_file_chooser_set_current_folder(fc, start.folder.c_str());
    // When saving, the name goes into the name field. When opening, the existing file is
    // preselected through its full path.
    if (!start.file.empty()) {
        if (saving) gtk_file_chooser_set_current_name(fc, start.file.c_str());
        else gtk_file_chooser_set_filename(fc, (start.folder + "/" + start.file).c_str());
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // The reference returned by gtk_file_chooser_native_new stays until the idle unref in
    // chooser_response.
    g_signal_connect(chooser, "response", G_CALLBACK(chooser_response), new ChooserJob{std::move(done)});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

struct MessageJob {
    std::function<void(bool)> done;
};

}  // namespace

// Worked examples. An existing folder "/music" gives {"/music", ""}. "/music/a.mp3" inside that
// folder gives folder "/music", with file "a.mp3" only when saving or when the file exists.
// "/gone/a.mp3" with no such folder gives home, and so does an empty path.
ChooserStart chooser_start(const std::string& default_path, bool saving, const std::string& home) {
    const auto is_folder = [](const std::string& p) {
        return !p.empty() && g_file_test(p.c_str(), G_FILE_TEST_IS_DIR);
    };
    if (is_folder(default_path)) return {default_path, ""};
    if (!default_path.empty()) {
        gchar* dir = g_path_get_dirname(default_path.c_str());
        gchar* base = g_path_get_basename(default_path.c_str());
        ChooserStart out;
        if (is_folder(dir)) {
            out.folder = dir;
            if (saving || g_file_test(default_path.c_str(), G_FILE_TEST_EXISTS)) out.file = base;
        }
        g_free(dir);
        g_free(base);
        if (!out.folder.empty()) return out;
    }
    return {home, ""};
}

std::string chooser_title(const platform::FileDialogOptions& options, bool saving) {
    // An explicit title wins; otherwise a fixed title is used for saving, for picking a folder or
    // for picking a file.
    if (!options.title.empty()) return options.title;
    if (saving) return "保存文件";
    return options.directory ? "选择文件夹" : "选择文件";
}

void GtkDialogs::open(const platform::FileDialogOptions& o, std::function<void(std::vector<std::string>)> done) {
    run_chooser(as_window(m_parent()), o,
                o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, std::move(done));
}

void GtkDialogs::save(const platform::FileDialogOptions& o, std::function<void(std::optional<std::string>)> done) {
    // Wraps the chooser result: the first path, or nullopt when the chooser returned none.
    run_chooser(as_window(m_parent()), o, GTK_FILE_CHOOSER_ACTION_SAVE, [done](std::vector<std::string> paths) {
        done(paths.empty() ? std::nullopt : std::optional<std::string>(paths.front()));
    });
}

void GtkDialogs::message(const platform::MessageDialogOptions& o, std::function<void(bool)> done) {
    // The kind is checked first. Otherwise a dialog with no cancel button is informational and one
    // with a cancel button is a question; for example kind "" with cancel "No" gives
    // GTK_MESSAGE_QUESTION.
    const GtkMessageType type = o.kind == "error"        ? GTK_MESSAGE_ERROR
                                : o.kind == "warning"    ? GTK_MESSAGE_WARNING
                                : o.cancel_label.empty() ? GTK_MESSAGE_INFO
                                                         : GTK_MESSAGE_QUESTION;
    GtkWidget* dialog = gtk_message_dialog_new(
        as_window(m_parent()), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
        GTK_BUTTONS_NONE, "%s", o.message.c_str());
    if (!o.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), o.title.c_str());
    if (!o.cancel_label.empty()) gtk_dialog_add_button(GTK_DIALOG(dialog), o.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), o.ok_label.empty() ? "_OK" : o.ok_label.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // The unary + turns the lambda without captures into a plain function pointer for G_CALLBACK.
    // Closing the window sends a response that is not OK, so done gets false.
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                         std::unique_ptr<MessageJob> job(static_cast<MessageJob*>(data));
                         // The dialog is destroyed before done runs, so done can open another
                         // dialog.
                         gtk_widget_destroy(GTK_WIDGET(d));
                         job->done(response == GTK_RESPONSE_OK);
                     }),
                     new MessageJob{std::move(done)});
    gtk_widget_show(dialog);
}

std::string notification_body_markup(const std::string& text) {
    // Markup characters become entities, so "a<b" is shown literally as "a&lt;b".
    gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
    std::string out = escaped;
    g_free(escaped);
    return out;
}

LibnotifyNotifications::LibnotifyNotifications(const std::string& app_name, std::string icon_name,
                                               std::optional<app::Icon> icon)
    : m_icon_name(std::move(icon_name)), m_icon(std::move(icon)) {
    // Each instance registers with the notification library once here and unregisters in its
    // destructor.
    notify_init(app_name.c_str());
}

LibnotifyNotifications::~LibnotifyNotifications() {
    // Releases the reference held for each notification kept by title.
    for (auto& [title, n] : m_shown) g_object_unref(n);
    notify_uninit();
}

void LibnotifyNotifications::notify(const std::string& title, const std::string& body, const std::string& icon) {
    // The summary is plain text to the server; the body is read as markup.
    const std::string markup = notification_body_markup(body);
    // An empty body is sent as null, which means no body at all.
    const char* text = markup.empty() ? nullptr : markup.c_str();
    const char* icon_name = icon.empty() ? m_icon_name.c_str() : icon.c_str();
    // A new title inserts a null entry, which selects the else branch below.
    NotifyNotification*& n = m_shown[title];
    // Showing the same notification again makes the server replace it in place.
    if (n) notify_notification_update(n, title.c_str(), text, icon_name);
    else {
        n = notify_notification_new(title.c_str(), text, icon_name);
        notify_notification_set_hint_string(n, "desktop-entry", m_icon_name.c_str());
        // The built-in pixels are attached only when the caller gave no icon and the icon theme
        // cannot resolve m_icon_name. They are RGBA with 8-bit channels, so a 64×64 icon has a
        // 256-byte row stride and 16384 bytes.
        if (icon.empty() && m_icon && !gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), m_icon_name.c_str())) {
            GBytes* bytes = g_bytes_new(m_icon->rgba.data(), m_icon->rgba.size());
            GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, m_icon->width,
                                                          m_icon->height, m_icon->width * 4);
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            notify_notification_set_image_from_pixbuf(n, pixbuf);
            G_GNUC_END_IGNORE_DEPRECATIONS
            g_object_unref(pixbuf);
            g_bytes_unref(bytes);
        }
    }
    GError* error = nullptr;
    const gboolean ok = notify_notification_show(n, &error);
    if (!ok) {
        // The server may have restarted meanwhile: the next one starts afresh.
        g_object_unref(n);
        m_shown.erase(title);
        // The library message is used when one came back; otherwise a fixed text is used.
        const std::string message = error ? error->message : "the notification service did not answer";
        if (error) g_error_free(error);
        throw std::runtime_error(message);
    }
}

KeybinderShortcuts::KeybinderShortcuts() { keybinder_init(); }

KeybinderShortcuts::~KeybinderShortcuts() {
    // Unbinds using the converted keystring, not the accelerator text that serves as the map key.
    for (auto& [accelerator, b] : m_bindings) keybinder_unbind_all(b->keystring.c_str());
}

bool KeybinderShortcuts::register_shortcut(const std::string& accelerator,
                                           std::function<void(const std::string&)> on_event) {
    const std::string keystring = keybinder_keystring(accelerator);
    // An accelerator that cannot be converted is refused before anything is bound.
    if (keystring.empty()) return false;
    // The Binding lives on the heap, so the address given to keybinder as data stays fixed while
    // the map changes.
    auto binding = std::make_unique<Binding>(Binding{keystring, std::move(on_event)});
    const gboolean ok = keybinder_bind(
        keystring.c_str(), [](const char*, void* data) { static_cast<Binding*>(data)->on_event("Pressed"); },
        binding.get());
    // When binding fails, the Binding is freed here and nothing is recorded.
    if (!ok) return false;
    m_bindings[accelerator] = std::move(binding);
    return true;
}

void KeybinderShortcuts::unregister_shortcut(const std::string& accelerator) {
    auto it = m_bindings.find(accelerator);
    if (it == m_bindings.end()) return;
    // The key is unbound before its Binding is erased, so the callback never runs with a freed
    // Binding.
    keybinder_unbind_all(it->second->keystring.c_str());
    m_bindings.erase(it);
}

}  // namespace quillora::hosts
