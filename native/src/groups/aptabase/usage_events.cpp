/*
 * Connects the event queue to the analytics client: track queues events, upload drains the queue
 * in batches and puts back what should be retried, a timer on a strand repeats the upload at a
 * fixed interval, and stop ends the loop and makes one last bounded upload. The stopped flag is
 * shared by the timer callback and the loop's upload, which uses it as its cancel flag, so stop
 * can cut that upload short. Uploads are serialised by a mutex, so the exit upload sees the events
 * the cancelled one put back, and dropping_ keeps the overflow message to one per outage.
 */
#include "groups/aptabase/usage_events.hpp"

#include <asio/post.hpp>
#include <asio/strand.hpp>

#include <cstdio>

namespace sanelo::groups::aptabase {
namespace {

void logToStderr(const std::string& line) {
    std::fprintf(stderr, "sanelo: usage events: %s\n", line.c_str());
}

}  // namespace

UsageEvents::UsageEvents(std::optional<AnalyticsClient> client, Json systemProps, EventQueue::Clock now, Log log)
    : client_(std::move(client)), queue_(std::move(systemProps), std::move(now)), log_(log ? std::move(log) : Log(logToStderr)) {}

void UsageEvents::track(const std::string& name, Json props) {
    if (!client_) return;
    noteDropped(queue_.add(name, std::move(props)));
}

void UsageEvents::noteDropped(std::size_t count) {
    // exchange sets the flag and reports whether it was already set, so only the first drop after
    // a delivery is logged, even with concurrent callers.
    if (count == 0 || dropping_.exchange(true)) return;
    log_("the service has not been reached for " + std::to_string(queue_.capacity()) +
         " events; the oldest are dropped until it is");
}

void UsageEvents::uploadNow() { upload({}); }

void UsageEvents::upload(const Bounds& bounds) {
    if (!client_) return;
    // Held for the whole upload: a second caller waits, then finds the events the first one put
    // back.
    std::lock_guard uploading(uploadMutex_);
    std::vector<QueuedEvent> events = queue_.takeAll();
    std::vector<QueuedEvent> undelivered;
    // For 60 events the batches are [0,25), [25,50) and [50,60).
    for (std::size_t start = 0; start < events.size(); start += kBatchSize) {
        std::size_t end = std::min(events.size(), start + kBatchSize);
        auto keepTheRest = [&](std::size_t from) {
            undelivered.insert(undelivered.end(), std::make_move_iterator(events.begin() + from),
                               std::make_move_iterator(events.end()));
        };
        // Checked before each request; the same flag is also passed to the client so a request
        // already under way can end.
        if (bounds.cancel && bounds.cancel->load()) {
            keepTheRest(start);
            break;
        }
        Json batch = Json::array();
        for (std::size_t i = start; i < end; ++i) batch.push_back(queue_.toWire(events[i]));
        // The answer is a status code, or an error message when no answer came back.
        auto answer = client_->send(batch, bounds.deadline, bounds.cancel);
        auto keep = [&] {
            undelivered.insert(undelivered.end(), std::make_move_iterator(events.begin() + start),
                               std::make_move_iterator(events.begin() + end));
        };
        if (!answer) {
            // The service is out of reach for now: the remaining requests would each wait
            // for their own timeout (blocking the exit), so their events wait for the next
            // upload too.
            log_("could not reach the service, " + std::to_string(events.size() - start) +
                 " events kept: " + answer.error());
            undelivered.insert(undelivered.end(), std::make_move_iterator(events.begin() + start),
                               std::make_move_iterator(events.end()));
            break;
        } else if (*answer >= 500 && *answer <= 599) {
            log_("the service answered " + std::to_string(*answer) + ", " + std::to_string(end - start) +
                 " events kept");
            keep();
        } else if (*answer < 200 || *answer > 299) {
            log_("the service answered " + std::to_string(*answer) + ", " + std::to_string(end - start) +
                 " events dropped");
        } else {
            // A 2xx answer goes straight to the next batch; the 5xx and other-failure branches
            // fall through to the stop check below.
            continue;
        }
        // Only the exit upload sets this: after the first failed batch the rest go back unsent, so
        // the exit waits for at most one failing request.
        if (bounds.stopAtFirstFailure) {
            if (end < events.size()) log_(std::to_string(events.size() - end) + " events not sent");
            keepTheRest(end);
            break;
        }
    }
    // dropping_ is cleared only when events were taken and none came back; an upload of an empty
    // queue leaves it as it is.
    if (!undelivered.empty()) noteDropped(queue_.putBack(std::move(undelivered)));
    else if (!events.empty()) dropping_ = false;
}

void UsageEvents::startLoop(asio::any_io_executor executor, std::chrono::milliseconds interval) {
    if (!client_) return;
    interval_ = interval;
    // The strand serialises every use of the timer; the first schedule is posted onto it instead
    // of being run on the calling thread.
    timer_ = std::make_unique<asio::steady_timer>(asio::make_strand(executor));
    // shared_from_this needs the object to be owned by a shared_ptr already; each pending handler
    // keeps it alive until it runs.
    asio::post(timer_->get_executor(), [self = shared_from_this()] { self->scheduleNext(); });
}

void UsageEvents::scheduleNext() {
    if (stopped_) return;
    timer_->expires_after(interval_);
    timer_->async_wait([self = shared_from_this()](const std::error_code& error) {
        // A cancel from stop arrives as an error code; the stopped_ check covers an expiry that
        // raced with stop.
        if (error || self->stopped_) return;
        // The exit ends this upload, so that it does not wait for it.
        self->upload({std::nullopt, &self->stopped_, false});
        self->scheduleNext();
    });
}

void UsageEvents::stop() {
    // The deadline is taken first so that the whole exit budget counts from the moment stop is
    // called.
    const auto deadline = std::chrono::steady_clock::now() + kExitUploadTime;
    // A second stop returns at once.
    if (stopped_.exchange(true)) return;
    // The cancel is posted to the strand because timer_ is used only there.
    if (timer_) asio::post(timer_->get_executor(), [self = shared_from_this()] { self->timer_->cancel(); });
    // This waits for any loop upload still holding the upload mutex; stopped_ is already set, so
    // that upload ends at its next check or through its cancelled request.
    upload({deadline, nullptr, true});
}

}  // namespace sanelo::groups::aptabase
