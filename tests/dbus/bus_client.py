#!/usr/bin/python3
"""A bus client of GLib's own, for the tests: makes a sequence of method calls on one connection.

Usage: bus_client.py ADDRESS < calls.json

The calls are a JSON list; each call is an object with
  "dest"   the destination name (default com.quorvel.QVScreenPop),
  "path"   an object path, or "$N": the first value the N-th call returned,
  "iface"  the interface, "method" the method,
  "args"   a list of [type, value] pairs; a variant is ["v", [type, value]],
  "noautostart"  true to call without activating the destination.
Two entries steer the client instead of calling: {"write_results": FILE} writes the results so
far to FILE, and {"wait_for": FILE} waits (up to 30 s) until FILE exists. Neither adds a result.
Prints a JSON list with one entry per call: {"ok": [values...]} or {"error": name, "message": text}.
"""
import json
import os
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


def make_value(pair):
    kind, value = pair
    if kind == "v":
        return GLib.Variant("v", make_value(value))
    if kind == "o" and isinstance(value, str) and value.startswith("$"):
        value = results[int(value[1:])]["ok"][0]
    if kind == "av":
        return GLib.Variant("av", [make_value(item) for item in value])
    return GLib.Variant(kind, value)


connection = Gio.DBusConnection.new_for_address_sync(
    sys.argv[1],
    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    None,
    None,
)
results = []
for call in json.load(sys.stdin):
    if "write_results" in call:
        with open(call["write_results"] + ".part", "w") as out:
            json.dump(results, out)
        os.rename(call["write_results"] + ".part", call["write_results"])
        continue
    if "wait_for" in call:
        deadline = time.monotonic() + 30
        while not os.path.exists(call["wait_for"]) and time.monotonic() < deadline:
            time.sleep(0.01)
        continue
    path = call["path"]
    if path.startswith("$"):
        path = results[int(path[1:])]["ok"][0]
    args = GLib.Variant.new_tuple(*[make_value(a) for a in call.get("args", [])])
    flags = Gio.DBusCallFlags.NO_AUTO_START if call.get("noautostart") else Gio.DBusCallFlags.NONE
    try:
        reply = connection.call_sync(
            call.get("dest", "com.quorvel.QVScreenPop"),
            path,
            call["iface"],
            call["method"],
            args,
            None,
            flags,
            30000,
            None,
        )
        results.append({"ok": list(reply.unpack())})
    except GLib.Error as e:
        name = Gio.DBusError.get_remote_error(e) or ""
        Gio.DBusError.strip_remote_error(e)
        results.append({"error": name, "message": e.message})
print(json.dumps(results))
