// The native-dialog facility: a message box, and the open and save choosers.
#include "../core/call.hpp"

namespace tallyvine::shell::facilities {

namespace {

// Shared by open and save: reads the chooser options from the call's arguments, each missing one
// taking its default, and answers once the native dialog closes.
void file_dialog(OperationCall& call, bool save) {
  core::FileDialog d;
  d.save = save;
  d.directory = bool_at(call.args, "directory").value_or(false);
  // A save chooser is always single, whatever the arguments say.
  d.multiple = !save && bool_at(call.args, "multiple").value_or(false);
  d.title = string_at(call.args, "title").value_or(save ? "Guardar" : "Abrir");
  // Filters are read only from an array; a filter without a name gets an empty one.
  if (const Json* filters = member(call.args, "filters"); filters && filters->is_array())
    for (const Json& f : filters->get_ref<const Json::array_t&>())
      d.filters.push_back({string_at(f, "name").value_or(""), core::string_list(f, "extensions")});
  d.default_path = string_at(call.args, "defaultPath");
  // Copied out because d is moved into the call below before the callback runs.
  const bool multiple = d.multiple;
  call.shell.file_dialog(call.window, std::move(d),
                         [multiple, done = std::move(call.done)](std::optional<std::vector<std::string>> chosen) {
                           // Cancel answers null; a single chooser answers one path, or an empty
                           // string if none came back, and a multiple one an array.
                           if (!chosen) return done(Json());
                           if (!multiple) return done(Json(chosen->empty() ? std::string() : chosen->front()));
                           Json::array_t files(chosen->begin(), chosen->end());
                           done(Json(std::move(files)));
                         });
}

}  // namespace

void dialog_message(OperationCall& call) {
  const auto kind = string_at(call.args, "kind").value_or("info");
  core::MessageDialog d;
  // Any other kind, or none, shows as info.
  d.kind = kind == "error"     ? core::MessageKind::error
           : kind == "warning" ? core::MessageKind::warning
                               : core::MessageKind::info;
  d.message = string_at(call.args, "message").value_or("");
  d.title = string_at(call.args, "title").value_or(std::string(call.shell.context().config.identity.product_name));
  call.shell.message_dialog(call.window, std::move(d), [done = std::move(call.done)] { done(Json()); });
}

void dialog_open(OperationCall& call) { file_dialog(call, false); }
void dialog_save(OperationCall& call) { file_dialog(call, true); }

}  // namespace tallyvine::shell::facilities
