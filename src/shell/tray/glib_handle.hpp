#pragma once
// The tray's names for the shell's GLib ownership wrappers (see
// <tallyvine/shell/glib.hpp> for the rule on floating references).
#include <gio/gio.h>

#include <tallyvine/shell/glib.hpp>

namespace tallyvine::shell::tray_detail {

using glib::Ref;
using ErrorHandle = glib::OwnedError;
using CharHandle = glib::OwnedString;
using VariantHandle = glib::Variant;
using NodeInfoHandle = glib::Owned<GDBusNodeInfo, g_dbus_node_info_unref>;

}  // namespace tallyvine::shell::tray_detail
