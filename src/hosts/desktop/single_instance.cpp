/*
 * Keeps one running program per session name through GDBus. acquire connects to the session bus
 * and asks for the name without queuing. The owner then calls serve to answer
 * org.freedesktop.Application at the path derived from the name, while a later start calls
 * activate_first to reach it. release, which the destructor also runs, unregisters the object and
 * gives the name back.
 */
#include "hosts/desktop/single_instance.hpp"

#include <gio/gio.h>

namespace quillora::hosts {

namespace {

constexpr const char* kInterface = "org.freedesktop.Application";
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Application">
    <method name="Activate"><arg type="a{sv}" name="platform_data" direction="in"/></method>
    <method name="Open">
      <arg type="as" name="uris" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
    <method name="ActivateAction">
      <arg type="s" name="action_name" direction="in"/>
      <arg type="av" name="parameter" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
  </interface>
</node>)";

// The reply codes of RequestName.
constexpr guint32 kPrimaryOwner = 1;
// Reply code 4 means this connection already held the name, which counts as owning it.
constexpr guint32 kAlreadyOwner = 4;
// DBUS_NAME_FLAG_DO_NOT_QUEUE: a taken name is refused at once, never waited for.
constexpr guint32 kDoNotQueue = 4;

/// The object path GApplication uses for an identifier: "/" and its dots as slashes.
std::string object_path(const std::string& id) {
    // A '-' also becomes '_', so "org.example.my-app" becomes "/org/example/my_app".
    std::string path = "/" + id;
    for (char& c : path)
        if (c == '.') c = '/';
        else if (c == '-') c = '_';
    return path;
}

GVariant* call(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
               GVariant* parameters, const char* reply_type) {
    // Waits up to 10000 ms; any failure returns null and discards the error, and a reply_type
    // makes GDBus reject replies of any other signature.
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, name, path, interface, method, parameters,
                                                  reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (error) g_error_free(error);
    return reply;
}

}  // namespace

struct SingleInstance::Callbacks {
    static void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                            GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<SingleInstance*>(data);
        // The empty reply goes out before m_show runs, for Activate, Open and ActivateAction
        // alike.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // Every way of starting the program again shows the running one's window.
        if (self->m_show) self->m_show();
    }
};

SingleInstance::~SingleInstance() {
    // release still needs m_bus, so it runs before the bus reference is dropped.
    release();
    if (m_node) g_dbus_node_info_unref(m_node);
    if (m_bus) g_object_unref(m_bus);
}

SingleInstance::Role SingleInstance::acquire(const std::string& app_id) {
    // Name and path are set even when no bus is found.
    m_name = app_id;
    m_path = object_path(app_id);
    GError* error = nullptr;
    m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!m_bus) {
        if (error) g_error_free(error);
        return Role::Alone;
    }
    GVariant* reply = call(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "RequestName", g_variant_new("(su)", m_name.c_str(), kDoNotQueue), "(u)");
    // A failed RequestName also counts as Alone, so the program still runs.
    if (!reply) return Role::Alone;
    guint32 code = 0;
    g_variant_get(reply, "(u)", &code);
    g_variant_unref(reply);
    // Any other reply code means another connection holds the name.
    m_owned = code == kPrimaryOwner || code == kAlreadyOwner;
    return m_owned ? Role::First : Role::Second;
}

bool SingleInstance::activate_first() {
    if (!m_bus) return false;
    GVariantBuilder data;
    // Activate gets an empty platform_data dictionary.
    g_variant_builder_init(&data, G_VARIANT_TYPE("a{sv}"));
    GVariant* reply =
        call(m_bus, m_name.c_str(), m_path.c_str(), kInterface, "Activate", g_variant_new("(a{sv})", &data), nullptr);
    // False when the first start did not answer within the timeout or answered with an error.
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

void SingleInstance::serve(std::function<void()> show) {
    // Runs only for the owner and only once; a second call keeps the first show.
    if (!m_owned || m_object) return;
    m_show = std::move(show);
    m_node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    // The vtable is static because GDBus keeps pointing at it for as long as the object stays
    // registered.
    static const GDBusInterfaceVTable vtable = {&Callbacks::method_call, nullptr, nullptr, {nullptr}};
    m_object = g_dbus_connection_register_object(m_bus, m_path.c_str(), m_node->interfaces[0], &vtable, this, nullptr,
                                                 nullptr);
}

void SingleInstance::release() {
    if (m_object) g_dbus_connection_unregister_object(m_bus, m_object);
    m_object = 0;
    if (!m_owned) return;
    // m_owned is cleared before the call, so a second release, such as the destructor's after an
    // explicit one, sends nothing.
    m_owned = false;
    // Waited for, so the next program finds the name free.
    GVariant* reply = call(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ReleaseName", g_variant_new("(s)", m_name.c_str()), "(u)");
    if (reply) g_variant_unref(reply);
}

}  // namespace quillora::hosts
