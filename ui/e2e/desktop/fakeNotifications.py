#!/usr/bin/python3
"""A stand-in for the desktop's notification server on a test's own session bus. It answers as a
server does (ids, replacing when asked) and writes each Notify call as one JSON line to the file
named by its argument. It prints "ready" once it owns the server's name."""
import json
import sys

from gi.repository import Gio, GLib

XML = """<node><interface name="org.freedesktop.Notifications">
<method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
<arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
<arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
<method name="CloseNotification"><arg type="u" direction="in"/></method>
<method name="GetCapabilities"><arg type="as" direction="out"/></method>
<method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
<arg type="s" direction="out"/><arg type="s" direction="out"/></method>
<signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>"""

record = open(sys.argv[1], "a", buffering=1)
last_id = 0


def on_call(connection, sender, path, interface, method, params, invocation):
    global last_id
    if method == "Notify":
        app_name, replaces_id, app_icon, summary, body, _actions, hints, _timeout = params.unpack()
        if replaces_id:
            given = replaces_id
        else:
            last_id += 1
            given = last_id
        record.write(json.dumps({"id": given, "app_name": app_name, "replaces_id": replaces_id, "app_icon": app_icon,
                                 "summary": summary, "body": body, "hints": sorted(hints.keys()),
                                 "desktop_entry": hints.get("desktop-entry", "")}, ensure_ascii=False) + "\n")
        invocation.return_value(GLib.Variant("(u)", (given,)))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body", "body-markup", "icon-static"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("fake", "quillora-tests", "1", "1.2")))
    else:
        invocation.return_value(None)


bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
node = Gio.DBusNodeInfo.new_for_xml(XML)
bus.register_object("/org/freedesktop/Notifications", node.interfaces[0], on_call, None, None)
Gio.bus_own_name_on_connection(bus, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                               lambda *_: print("ready", flush=True), lambda *_: sys.exit(1))
GLib.MainLoop().run()
