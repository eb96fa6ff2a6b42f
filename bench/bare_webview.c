/* bare_webview: the floor that the desktop program's start-up and memory are measured against.
 * One GTK 3 window of the desktop program's size with one WebKitGTK 4.1 web view on a small
 * page, set up as the program sets up its own view on this machine (no compositing without a
 * GPU), and nothing else: no page scripts of any size, no database, no tray, no session bus.
 *
 * It writes one line a moment, each the milliseconds since the epoch (wall clock, as the
 * page's Date.now() gives them):
 *   main MS       the program's own code began
 *   shown MS      the window was shown (the web view and its page load were set up before)
 *   navigation MS the page's navigation began (its performance.timeOrigin)
 *   drawn MS      the page's script ran in the first frame after its load event
 * and then runs until it is ended (SIGTERM or SIGINT end it cleanly), or ends right after the
 * page was drawn with --exit-when-drawn.
 *
 *   bare_webview [--exit-when-drawn]
 */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html><head><meta charset='utf-8'><title>bare</title></head>"
    "<body style='font-family: sans-serif'><h1>A bare web view</h1><p>One line of text.</p>"
    "<script>addEventListener('load', () => requestAnimationFrame(() =>"
    " window.webkit.messageHandlers.drawn.postMessage([performance.timeOrigin, Date.now()])));</script></body></html>";

static gboolean exit_when_drawn = FALSE;

static double now_ms(void) { return (double)g_get_real_time() / 1000.0; }

static gboolean drawn(WebKitUserContentManager* content, JSCValue* marks, WebKitScriptMessageReply* reply,
                      gpointer data) {
    (void)content;
    (void)data;
    JSCValue* navigation = jsc_value_object_get_property_at_index(marks, 0);
    JSCValue* drawn_at = jsc_value_object_get_property_at_index(marks, 1);
    printf("navigation %.1f\ndrawn %.1f\n", jsc_value_to_double(navigation), jsc_value_to_double(drawn_at));
    fflush(stdout);
    g_object_unref(navigation);
    g_object_unref(drawn_at);
    JSCValue* nothing = jsc_value_new_null(jsc_value_get_context(marks));
    webkit_script_message_reply_return_value(reply, nothing);
    g_object_unref(nothing);
    if (exit_when_drawn) gtk_main_quit();
    return TRUE;
}

static gboolean quit(gpointer data) {
    (void)data;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

/* Whether the machine has a GPU that renders (a DRM render node), as the desktop program asks. */
static gboolean has_render_node(void) {
    GDir* dir = g_dir_open("/dev/dri", 0, NULL);
    if (!dir) return FALSE;
    gboolean found = FALSE;
    const char* name;
    while (!found && (name = g_dir_read_name(dir))) found = g_str_has_prefix(name, "renderD");
    g_dir_close(dir);
    return found;
}

int main(int argc, char** argv) {
    printf("main %.1f\n", now_ms());
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--exit-when-drawn") == 0) exit_when_drawn = TRUE;
    if (!gtk_init_check(NULL, NULL)) {
        fprintf(stderr, "bare_webview: cannot open the display\n");
        return 1;
    }
    g_unix_signal_add(SIGTERM, quit, NULL);
    g_unix_signal_add(SIGINT, quit, NULL);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-with-reply-received::drawn", G_CALLBACK(drawn), NULL);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "drawn", NULL);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, NULL));
    if (!has_render_node())
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare web view");
    gtk_window_set_default_size(GTK_WINDOW(window), 1330, 830);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
    gtk_widget_show_all(window);
    printf("shown %.1f\n", now_ms());
    fflush(stdout);

    gtk_main();
    g_object_unref(content);
    return 0;
}
