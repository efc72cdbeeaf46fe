#include "platform/linux/webview_host_linux.hpp"

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "config/build_settings.hpp"
#include "core/page_restart_limit.hpp"
#include "platform/linux/desktop_locale.hpp"
#include "platform/linux/gobject_ptr.hpp"

namespace sanelo::platform::linux_host {
namespace {

constexpr const char* kPageScheme = "shell";
constexpr const char* kIpcScheme = "ipc";
constexpr const char* kMessageHandler = "ipc";

// One window with its web view.
// Thread contract: UI thread only.
class GtkWebView final : public WebView {
public:
    GtkWebView(std::string label, GtkWidget* window, WebKitWebView* view, std::string startUrl,
               WebViewHandlers handlers)
        : label_(std::move(label)),
          window_(window),
          view_(view),
          startUrl_(std::move(startUrl)),
          handlers_(std::move(handlers)) {}

    const std::string& label() const override { return label_; }
    const std::string& windowLabel() const override { return label_; }
    void evaluateScript(const std::string& script) override {
        checkUiThread("webkit_web_view_evaluate_javascript");
        if (view_) webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    std::string currentUrl() const override {
        checkUiThread("webkit_web_view_get_uri");
        const gchar* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
        return uri ? uri : "";
    }

    GtkWidget* window() const { return window_; }
    WebKitWebView* view() const { return view_; }
    // The page the window opened with, loaded again when the page's process has ended.
    const std::string& startUrl() const { return startUrl_; }
    const WebViewHandlers& handlers() const { return handlers_; }
    // How many times the view's page has gone; requests are stamped with it as they arrive.
    std::uint64_t page() const { return page_; }
    std::uint64_t nextPage() { return ++page_; }
    void detach() {
        window_ = nullptr;
        view_ = nullptr;
    }

private:
    std::string label_;
    GtkWidget* window_;
    WebKitWebView* view_;
    std::string startUrl_;
    WebViewHandlers handlers_;
    std::uint64_t page_ = 0;
};

std::vector<std::uint8_t> readAll(GInputStream* stream) {
    std::vector<std::uint8_t> bytes;
    if (!stream) return bytes;
    std::uint8_t buffer[16384];
    for (;;) {
        gsize read = 0;
        if (!g_input_stream_read_all(stream, buffer, sizeof buffer, &read, nullptr, nullptr)) break;
        bytes.insert(bytes.end(), buffer, buffer + read);
        if (read < sizeof buffer) break;
    }
    return bytes;
}

// A GInputStream over a body that is still being written. The web view reads a scheme answer
// asynchronously; for a stream without an asynchronous read of its own GIO runs the blocking
// read on a thread of its pool, so the UI thread never waits for the writer.
struct SaneloBodyInput {
    GInputStream parent;
    std::shared_ptr<BodyStream>* body;
};
struct SaneloBodyInputClass {
    GInputStreamClass parent;
};
G_DEFINE_TYPE(SaneloBodyInput, sanelo_body_input, G_TYPE_INPUT_STREAM)

void cancelBody(GCancellable*, gpointer body) { static_cast<BodyStream*>(body)->cancel(); }

gssize readBodyInput(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
    BodyStream& body = **reinterpret_cast<SaneloBodyInput*>(stream)->body;
    // A cancelled read (the page has gone) also ends the writer's wait for room.
    const gulong handler =
        cancellable ? g_cancellable_connect(cancellable, G_CALLBACK(&cancelBody), &body, nullptr) : 0;
    const std::size_t read = body.read(static_cast<std::uint8_t*>(buffer), count);
    if (handler != 0) g_cancellable_disconnect(cancellable, handler);
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
    return static_cast<gssize>(read);
}

gboolean closeBodyInput(GInputStream* stream, GCancellable*, GError**) {
    (*reinterpret_cast<SaneloBodyInput*>(stream)->body)->cancel();
    return TRUE;
}

void finalizeBodyInput(GObject* object) {
    auto* self = reinterpret_cast<SaneloBodyInput*>(object);
    (*self->body)->cancel();
    delete self->body;
    G_OBJECT_CLASS(sanelo_body_input_parent_class)->finalize(object);
}

void sanelo_body_input_class_init(SaneloBodyInputClass* type) {
    G_OBJECT_CLASS(type)->finalize = &finalizeBodyInput;
    G_INPUT_STREAM_CLASS(type)->read_fn = &readBodyInput;
    G_INPUT_STREAM_CLASS(type)->close_fn = &closeBodyInput;
}

void sanelo_body_input_init(SaneloBodyInput* self) { self->body = nullptr; }

GInputStream* newBodyInput(std::shared_ptr<BodyStream> body) {
    auto* stream = static_cast<SaneloBodyInput*>(g_object_new(sanelo_body_input_get_type(), nullptr));
    stream->body = new std::shared_ptr<BodyStream>(std::move(body));
    return G_INPUT_STREAM(stream);
}

// Finishes a scheme request exactly once; an unanswered request fails when the last copy goes.
struct PendingRequest {
    GObjectPtr<WebKitURISchemeRequest> request;
    bool finished = false;

    ~PendingRequest() {
        if (!request) return;
        // The request's last reference may be this one.
        checkUiThread("releasing a WebKitURISchemeRequest");
        if (finished) return;
        GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "request was not answered"));
        webkit_uri_scheme_request_finish_error(request.get(), error.get());
    }

    void finish(HttpResponse response) {
        checkUiThread("webkit_uri_scheme_request_finish_with_response");
        if (finished) return;
        finished = true;
        GObjectPtr<GInputStream> stream;
        gint64 length = -1;  // a streamed body's length is not known in advance
        if (response.stream) {
            stream.reset(newBodyInput(std::move(response.stream)));
        } else {
            auto* bytes = new std::vector<std::uint8_t>(std::move(response.body));
            GBytes* body = g_bytes_new_with_free_func(
                bytes->data(), bytes->size(),
                [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, bytes);
            stream.reset(g_memory_input_stream_new_from_bytes(body));
            length = static_cast<gint64>(g_bytes_get_size(body));
            g_bytes_unref(body);
        }
        GObjectPtr<WebKitURISchemeResponse> answer(webkit_uri_scheme_response_new(stream.get(), length));
        webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : response.headers) {
            soup_message_headers_append(headers, name.c_str(), value.c_str());
            if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
                webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
        }
        webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
        webkit_uri_scheme_request_finish_with_response(request.get(), answer.get());
    }
};

// One alert or confirm of a page, shown as the desktop's own message box over the page's
// window until the user answers it; the page waits for the answer.
// Thread contract: UI thread only.
class ScriptMessageBox {
public:
    // Answers whether the box is shown; prompts and leave-page questions stay with the web view.
    static bool show(WebKitWebView* view, WebKitScriptDialog* scriptDialog) {
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(scriptDialog);
        if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return false;
        GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
        GtkWindow* window = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
        GtkWidget* box = gtk_message_dialog_new(
            window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
            type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
            type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
            webkit_script_dialog_get_message(scriptDialog));
        const gchar* title = window ? gtk_window_get_title(window) : nullptr;
        gtk_window_set_title(GTK_WINDOW(box), title ? title : "");
        gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
        // Owned by the box: answered and released when the box goes, however it goes.
        auto* pending = new ScriptMessageBox(webkit_script_dialog_ref(scriptDialog));
        g_signal_connect(box, "response", G_CALLBACK(&ScriptMessageBox::onResponse), pending);
        g_signal_connect(box, "destroy", G_CALLBACK(&ScriptMessageBox::onDestroy), pending);
        gtk_widget_show(box);
        return true;
    }

private:
    explicit ScriptMessageBox(WebKitScriptDialog* dialog) : dialog_(dialog) {}
    ~ScriptMessageBox() {
        webkit_script_dialog_close(dialog_);
        webkit_script_dialog_unref(dialog_);
    }

    static void onResponse(GtkDialog* box, gint response, gpointer data) {
        auto* pending = static_cast<ScriptMessageBox*>(data);
        if (webkit_script_dialog_get_dialog_type(pending->dialog_) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(pending->dialog_, response == GTK_RESPONSE_OK);
        gtk_widget_destroy(GTK_WIDGET(box));
    }
    static void onDestroy(GtkWidget*, gpointer data) { delete static_cast<ScriptMessageBox*>(data); }

    WebKitScriptDialog* dialog_;
};

bool webProcessInstalled(const std::string& overridePath) {
    std::error_code error;
    if (!overridePath.empty()) return std::filesystem::exists(overridePath, error);
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&webkit_web_view_new), &info) || !info.dli_fname) return true;
    std::filesystem::path library = info.dli_fname;
    return std::filesystem::exists(library.parent_path() / "webkit2gtk-4.1" / "WebKitWebProcess", error);
}

}  // namespace

struct GtkWindowHost::State {
    HostOptions options;
    GtkWindowHost* host = nullptr;
    GObjectPtr<WebKitWebContext> context;
    std::map<WebKitWebView*, std::shared_ptr<GtkWebView>> views;
    std::function<void()> onReady;
    bool loopRunning = false;
    // What runEventLoop answers: 0 once the last window closed, or the status a failure set.
    int exitCode = 0;
    PageRestartLimit pageRestarts;
    // Set once a page ended too often: no view loads a page again, and the loop ends with 101.
    bool pagesGivenUp = false;

    std::weak_ptr<WebView> find(WebKitWebView* view) const {
        auto found = views.find(view);
        return found == views.end() ? std::weak_ptr<WebView>{} : found->second;
    }

    std::shared_ptr<GtkWebView> anyView() const { return views.empty() ? nullptr : views.begin()->second; }

    static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data);
    void handleSchemeRequest(WebKitURISchemeRequest* request, std::uint64_t page);
    static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
    static void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data);
    static gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data);
    static void onDownloadFailed(WebKitDownload* download, GError* error, gpointer data);
    static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data);
    static void onWindowDestroyed(GtkWidget* window, gpointer data);
    static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
    static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data);
    // The page of `view` has gone: later requests get the next page number, and the handler hears it.
    void pageGone(WebKitWebView* view);
    // The page's process of `view` ended by itself: loads the start page again, or, when it keeps
    // ending, tells the user and ends the loop with status 101.
    void recoverPage(WebKitWebView* view, WebKitWebProcessTerminationReason reason);

    void ensureContext();
};

void GtkWindowHost::State::ensureContext() {
    if (context) return;
    context.reset(webkit_web_context_new());
    WebKitWebContext* ctx = context.get();
    webkit_web_context_set_sandbox_enabled(ctx, TRUE);
    // The web view formats dates and numbers for its preferred language, not for the desktop's
    // locale, so the desktop's locale leads the list.
    if (auto language = webLanguageTag(desktopLocale([](const char* name) { return g_getenv(name); }))) {
        const gchar* languages[] = {language->c_str(), nullptr};
        webkit_web_context_set_preferred_languages(ctx, languages);
    }
    webkit_web_context_register_uri_scheme(ctx, kPageScheme, &State::onSchemeRequest, this, nullptr);
    webkit_web_context_register_uri_scheme(ctx, kIpcScheme, &State::onSchemeRequest, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
    webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, kIpcScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kIpcScheme);
    g_signal_connect(ctx, "download-started", G_CALLBACK(&State::onDownloadStarted), this);
    if (config::build::kTestSeams && options.automation) {
        webkit_web_context_set_automation_allowed(ctx, TRUE);
        g_signal_connect(ctx, "automation-started", G_CALLBACK(&State::onAutomationStarted), this);
    }
}

void GtkWindowHost::State::onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
    // A bridge request is read on the loop's next turn, not in this signal: until the signal
    // returns, the web view still holds the message that carried the body beside its own copy,
    // so a large body (a file to write) would be resident three times over.
    // The request belongs to the page shown now, even when that page goes before it is read.
    auto* state = static_cast<State*>(data);
    auto found = state->views.find(webkit_uri_scheme_request_get_web_view(request));
    const std::uint64_t page = found == state->views.end() ? 0 : found->second->page();
    if (g_strcmp0(webkit_uri_scheme_request_get_scheme(request), kIpcScheme) == 0) {
        struct Deferred {
            GObjectPtr<WebKitURISchemeRequest> request;
            State* state;
            std::uint64_t page;
        };
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* deferred = static_cast<Deferred*>(data);
                deferred->state->handleSchemeRequest(deferred->request.get(), deferred->page);
                return G_SOURCE_REMOVE;
            },
            new Deferred{retain(request), state, page},
            [](gpointer data) { delete static_cast<Deferred*>(data); });
        return;
    }
    state->handleSchemeRequest(request, page);
}

void GtkWindowHost::State::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    // Committed is when the main frame's new document replaces the old one: before it a
    // navigation may still be refused or fail and leave the page as it was.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<State*>(data)->pageGone(view);
}

void GtkWindowHost::State::onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                                  gpointer data) {
    auto* state = static_cast<State*>(data);
    // Whatever ended it, the page's requests are dropped and its connections given back.
    state->pageGone(view);
    // An end the program asked for itself, or one during the exit, needs no new page.
    if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API && state->loopRunning) state->recoverPage(view, reason);
}

void GtkWindowHost::State::recoverPage(WebKitWebView* view, WebKitWebProcessTerminationReason reason) {
    auto found = views.find(view);
    if (found == views.end()) return;
    if (pagesGivenUp) return;
    const bool mayReload = pageRestarts.recordEnd(PageRestartLimit::Clock::now());
    pagesGivenUp = !mayReload;
    std::fprintf(stderr, "sanelo: the window's page ended: its process %s; %s\n",
                 reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit" : "crashed",
                 mayReload ? "loading the start page again" : "it ended too often to be loaded again");
    std::fflush(stderr);
    // The graphics stack is the likeliest cause of a crash: every view draws in software from
    // now on, for the rest of the run.
    for (auto& [webView, handle] : views)
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(webView),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // On a later turn of the loop: neither the load nor the modal message runs inside the
    // web view's own signal.
    std::weak_ptr<GtkWebView> weakView = found->second;
    host->ui().post([this, weakView, mayReload] {
        auto handle = weakView.lock();
        if (!handle || !handle->view() || !loopRunning) return;
        if (mayReload) {
            if (pagesGivenUp) return;
            webkit_web_view_load_uri(handle->view(), handle->startUrl().c_str());
            return;
        }
        host->showErrorDialog("Error",
                              "The window's page stopped working.\n\nIt ended " + std::to_string(pageRestarts.recentEnds()) +
                                  " times within one minute, so Sanelo closes now. Everything saved so far is kept; "
                                  "start Sanelo again.");
        exitCode = 101;
        host->quit();
    });
}

void GtkWindowHost::State::pageGone(WebKitWebView* view) {
    auto found = views.find(view);
    if (found == views.end()) return;
    const std::uint64_t page = found->second->nextPage();
    if (found->second->handlers().pageGone) found->second->handlers().pageGone(found->second, page);
}

void GtkWindowHost::State::handleSchemeRequest(WebKitURISchemeRequest* request, std::uint64_t page) {
    HttpRequest http;
    http.page = page;
    http.url = webkit_uri_scheme_request_get_uri(request);
    const gchar* method = webkit_uri_scheme_request_get_http_method(request);
    http.method = method ? method : "GET";
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, headers);
        const char* name = nullptr;
        const char* value = nullptr;
        while (soup_message_headers_iter_next(&iter, &name, &value)) http.headers.emplace_back(name, value);
    }
    GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
    http.body = readAll(body.get());

    std::weak_ptr<WebView> source = find(webkit_uri_scheme_request_get_web_view(request));
    auto pending = std::make_shared<PendingRequest>();
    pending->request = retain(request);
    Reply reply = [pending](HttpResponse response) { pending->finish(std::move(response)); };

    auto view = std::static_pointer_cast<GtkWebView>(source.lock());
    const WebViewHandlers* handlers = view ? &view->handlers() : nullptr;
    if (!handlers) {
        // The sender is gone; the bridge still answers so the page sees a clear text.
        auto any = anyView();
        if (!any) return;
        handlers = &any->handlers();
    }
    const std::string scheme = webkit_uri_scheme_request_get_scheme(request);
    if (scheme == kPageScheme && handlers->assetRequest) handlers->assetRequest(std::move(http), source, std::move(reply));
    else if (scheme == kIpcScheme && handlers->ipcRequest) handlers->ipcRequest(std::move(http), source, std::move(reply));
}

void GtkWindowHost::State::onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* view = static_cast<GtkWebView*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value || !jsc_value_is_string(value)) return;
    GCharPtr text(jsc_value_to_string(value));
    if (!view->handlers().pageMessage) return;
    // The view object stays alive while its web view can emit signals.
    auto* host = static_cast<State*>(g_object_get_data(G_OBJECT(view->view()), "sanelo-host"));
    view->handlers().pageMessage(text.get(), view->currentUrl(), host ? host->find(view->view()) : std::weak_ptr<WebView>{});
}

void GtkWindowHost::State::onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(&State::onDecideDestination), data);
    g_signal_connect(download, "failed", G_CALLBACK(&State::onDownloadFailed), data);
}

gboolean GtkWindowHost::State::onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* state = static_cast<State*>(data);
    std::string name = suggested && *suggested ? suggested : "download";
    if (config::build::kTestSeams && !state->options.downloadFolder.empty()) {
        if (state->options.downloadFolder == "cancel") {
            webkit_download_cancel(download);
            return TRUE;
        }
        std::filesystem::path target = std::filesystem::path(state->options.downloadFolder) / name;
        GCharPtr uri(g_filename_to_uri(target.c_str(), nullptr, nullptr));
        webkit_download_set_allow_overwrite(download, TRUE);
        webkit_download_set_destination(download, uri.get());
        return TRUE;
    }
    auto view = state->anyView();
    GtkWidget* dialog = gtk_file_chooser_dialog_new("Save File", view ? GTK_WINDOW(view->window()) : nullptr,
                                                    GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL,
                                                    "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name.c_str());
    if (const gchar* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), downloads);
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        GCharPtr uri(gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog)));
        // The dialog already asked before replacing an existing file.
        webkit_download_set_allow_overwrite(download, TRUE);
        webkit_download_set_destination(download, uri.get());
    } else {
        webkit_download_cancel(download);
    }
    gtk_widget_destroy(dialog);
    return TRUE;
}

void GtkWindowHost::State::onDownloadFailed(WebKitDownload*, GError* error, gpointer data) {
    if (error && g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
    auto* state = static_cast<State*>(data);
    std::string text = std::string("The file could not be saved: ") + (error ? error->message : "unknown error");
    std::fprintf(stderr, "sanelo: %s\n", text.c_str());
    state->host->showErrorDialog("Error", text);
}

void GtkWindowHost::State::onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Sanelo");
    webkit_application_info_set_version(info, 1, 8, 2);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                         auto view = static_cast<State*>(data)->anyView();
                         return view ? view->view() : nullptr;
                     }),
                     data);
}

void GtkWindowHost::State::onWindowDestroyed(GtkWidget* window, gpointer data) {
    auto* state = static_cast<State*>(data);
    for (auto it = state->views.begin(); it != state->views.end();) {
        if (it->second->window() == window) {
            it->second->detach();
            it = state->views.erase(it);
        } else {
            ++it;
        }
    }
    if (state->views.empty() && state->loopRunning) gtk_main_quit();
}

GtkWindowHost::GtkWindowHost(HostOptions options) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
    state_->host = this;
}

GtkWindowHost::~GtkWindowHost() = default;

std::expected<void, std::string> GtkWindowHost::createEventLoop() {
    markUiThread();
    g_set_prgname("sanelo");
    g_set_application_name("Sanelo");
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        return std::unexpected(std::string("failed to open the display") + (display ? std::string(" ") + display : ""));
    }
    return {};
}

int GtkWindowHost::runEventLoop(std::function<void()> onReady) {
    state_->onReady = std::move(onReady);
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer data) -> gboolean {
            auto* state = static_cast<State*>(data);
            if (state->onReady) state->onReady();
            return G_SOURCE_REMOVE;
        },
        state_.get(), nullptr);
    state_->loopRunning = true;
    gtk_main();
    state_->loopRunning = false;
    return state_->exitCode;
}

void GtkWindowHost::runPostedUntil(const std::function<bool()>& done) { ui_.runUntil(done); }

std::expected<std::shared_ptr<WebView>, std::string> GtkWindowHost::createWindow(WindowSpec spec) {
    checkUiThread("creating a window");
    if (!webProcessInstalled(state_->options.webProcessPath)) {
        // The same dialog as on a system without the web view runtime elsewhere: what is
        // missing, where to get it (a working link), and a hint about per-user installs.
        GtkWidget* dialog = gtk_message_dialog_new_with_markup(
            nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
            "Could not find the WebKitGTK web process.\n\nMake sure it is installed or download it from "
            "<a href=\"https://webkitgtk.org/\">https://webkitgtk.org/</a>\n\nYou may have it installed on another "
            "user account, but it is not available for this one.");
        gtk_window_set_title(GTK_WINDOW(dialog), "Error");
        gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        return std::unexpected(std::string("Could not find the webview runtime, make sure it is installed"));
    }
    state_->ensureContext();
    const config::WindowConfig& config = *spec.config;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window) return std::unexpected(std::string("failed to create the window"));
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(config.width), static_cast<int>(config.height));
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
    gtk_window_set_deletable(GTK_WINDOW(window), config.closable);
    gtk_window_set_keep_above(GTK_WINDOW(window), config.alwaysOnTop);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), config.skipTaskbar);
    gtk_window_set_accept_focus(GTK_WINDOW(window), config.focusable);
    gtk_window_set_position(GTK_WINDOW(window), config.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
    if (spec.icon) {
        auto* pixels = static_cast<guchar*>(g_memdup2(spec.icon->rgba.data(), spec.icon->rgba.size()));
        GObjectPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_data(
            pixels, GDK_COLORSPACE_RGB, TRUE, 8, spec.icon->width, spec.icon->height, spec.icon->width * 4,
            [](guchar* data, gpointer) { g_free(data); }, nullptr));
        gtk_window_set_icon(GTK_WINDOW(window), icon.get());
    }

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    for (const std::string& script : spec.documentStartScripts) {
        WebKitUserScript* user = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content.get(), user);
        webkit_user_script_unref(user);
    }
    const bool automation = config::build::kTestSeams && state_->options.automation;
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state_->context.get(),
                                              "user-content-manager", content.get(), "is-controlled-by-automation",
                                              automation ? TRUE : FALSE, nullptr));
    if (!view) {
        gtk_widget_destroy(window);
        return std::unexpected(std::string("failed to create the web view"));
    }
    std::string url = pageOrigin() + "/" + config.url;
    auto handle = std::make_shared<GtkWebView>(config.label, window, view, url, std::move(spec.handlers));
    state_->views[view] = handle;
    g_object_set_data(G_OBJECT(view), "sanelo-host", state_.get());

    g_signal_connect(content.get(), "script-message-received::ipc", G_CALLBACK(&State::onScriptMessage), handle.get());
    webkit_user_content_manager_register_script_message_handler(content.get(), kMessageHandler);
    // WebDriver's alert endpoints see only the web view's own dialogs, so a session that drives
    // the view keeps them (unless a test asks for the desktop's message boxes).
    if (!automation || state_->options.desktopScriptDialogs)
        g_signal_connect(view, "script-dialog",
                         G_CALLBACK(+[](WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) -> gboolean {
                             return ScriptMessageBox::show(view, dialog) ? TRUE : FALSE;
                         }),
                         nullptr);
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }),
                     window);
    g_signal_connect(view, "load-changed", G_CALLBACK(&State::onLoadChanged), state_.get());
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&State::onWebProcessTerminated), state_.get());
    g_signal_connect(window, "destroy", G_CALLBACK(&State::onWindowDestroyed), state_.get());

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, url.c_str());
    if (config.visible) {
        gtk_widget_show_all(window);
        if (config.focus) gtk_window_present(GTK_WINDOW(window));
    }
    return handle;
}

void GtkWindowHost::hideWindows() {
    checkUiThread("hiding the windows");
    for (auto& [view, handle] : state_->views)
        if (handle->window()) gtk_widget_hide(handle->window());
}

void GtkWindowHost::quit() {
    checkUiThread("closing the windows");
    std::vector<GtkWidget*> windows;
    for (auto& [view, handle] : state_->views) windows.push_back(handle->window());
    if (windows.empty() && state_->loopRunning) gtk_main_quit();
    // The last window's destruction ends the loop.
    for (GtkWidget* window : windows) gtk_widget_destroy(window);
}

void GtkWindowHost::showErrorDialog(const std::string& title, const std::string& text) {
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace sanelo::platform::linux_host
