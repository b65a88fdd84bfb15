// Owners of libpulse handles. Contexts and streams must be released with the
// main loop locked; the main loop itself with it unlocked.
#pragma once

#include <pulse/pulseaudio.h>

#include <memory>

namespace media {

struct MainloopDeleter {
  void operator()(pa_threaded_mainloop* mainloop) const {
    pa_threaded_mainloop_stop(mainloop);
    pa_threaded_mainloop_free(mainloop);
  }
};

struct ContextDeleter {
  void operator()(pa_context* context) const {
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};

struct StreamDeleter {
  void operator()(pa_stream* stream) const {
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
  }
};

struct TimeEventDeleter {
  pa_mainloop_api* api = nullptr;
  void operator()(pa_time_event* event) const { api->time_free(event); }
};

struct ProplistDeleter {
  void operator()(pa_proplist* list) const { pa_proplist_free(list); }
};

using MainloopPtr = std::unique_ptr<pa_threaded_mainloop, MainloopDeleter>;
using ContextPtr = std::unique_ptr<pa_context, ContextDeleter>;
using StreamPtr = std::unique_ptr<pa_stream, StreamDeleter>;
// Released with the main loop locked.
using TimeEventPtr = std::unique_ptr<pa_time_event, TimeEventDeleter>;
using ProplistPtr = std::unique_ptr<pa_proplist, ProplistDeleter>;

}  // namespace media
