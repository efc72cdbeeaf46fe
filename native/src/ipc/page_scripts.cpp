/*
 * Fills the placeholders of the generated page script sources with this run's values and returns
 * the four scripts in running order. Each placeholder is replaced once, by the value as a JSON
 * string literal; a placeholder missing from its source throws logic_error.
 */
#include "ipc/page_scripts.hpp"

#include <stdexcept>

#include "ipc/command.hpp"
#include "ipc_generated/page_scripts_source.hpp"

namespace sanelo::ipc {
namespace {

// Replaces the one placeholder `name` with `value` as a JavaScript string literal.
std::string fill(std::string script, std::string_view name, const std::string& value) {
    // Only the first occurrence is replaced; a second copy of the same name would stay in the
    // script.
    const std::size_t at = script.find(name);
    if (at == std::string::npos) throw std::logic_error("page script has no placeholder " + std::string(name));
    script.replace(at, name.size(), Json(value).dump(-1, ' ', true, Json::error_handler_t::replace));
    return script;
}

}  // namespace

std::vector<std::string> renderPageScripts(const PageScriptValues& values) {
    std::string object(page_source::kBridgeObject);
    object = fill(std::move(object), "__SANELO_PATH_SEPARATOR__", values.pathSeparator);
    object = fill(std::move(object), "__SANELO_PATH_DELIMITER__", values.pathDelimiter);

    std::string transport(page_source::kTransport);
    transport = fill(std::move(transport), "__SANELO_INVOKE_KEY__", values.invokeKey);
    transport = fill(std::move(transport), "__SANELO_IPC_BASE__", values.ipcBase);

    std::string labels(page_source::kLabels);
    labels = fill(std::move(labels), "__SANELO_WINDOW_LABEL__", values.windowLabel);
    labels = fill(std::move(labels), "__SANELO_WEBVIEW_LABEL__", values.webviewLabel);

    // The core operations take no values and are copied as they are.
    return {std::move(object), std::move(transport), std::move(labels), std::string(page_source::kCore)};
}

}  // namespace sanelo::ipc
