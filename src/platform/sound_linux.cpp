// libcanberra: asynchronous playback through PulseAudio, or ALSA where there is none.
#include "platform/sound.h"

#include <chrono>
#include <future>

#include <canberra.h>

namespace wobblet::sound {

namespace {

// Every sound uses the same id, so cancelling it silences the one channel.
constexpr std::uint32_t CHANNEL = 1;

ca_context* open_context() {
    ca_context* context = nullptr;
    if (ca_context_create(&context) != CA_SUCCESS)
        return nullptr;
    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Wobblet", CA_PROP_APPLICATION_ID, "wobblet",
                            nullptr);
    if (ca_context_open(context) != CA_SUCCESS) {
        ca_context_destroy(context);
        return nullptr;
    }
    return context;
}

class CanberraBackend final : public SoundBackend {
public:
    CanberraBackend() { start_opening(); }

    ~CanberraBackend() override {
        if (opening_.valid())
            context_ = opening_.get();
        if (context_)
            ca_context_destroy(context_);
    }

    PlayResult play_file(const std::filesystem::path& path) override {
        ca_context* c = context();
        if (!c)
            return PlayResult::Unavailable;
        ca_context_cancel(c, CHANNEL);
        int result = ca_context_play(c, CHANNEL, CA_PROP_MEDIA_FILENAME, path.c_str(), CA_PROP_MEDIA_ROLE,
                                     "event", CA_PROP_CANBERRA_CACHE_CONTROL, "never", nullptr);
        switch (result) {
        case CA_SUCCESS:
            return PlayResult::Started;
        // The file existed a moment ago, so "not found" here is the output device.
        case CA_ERROR_CORRUPT:
        case CA_ERROR_NOTSUPPORTED:
        case CA_ERROR_TOOBIG:
        case CA_ERROR_IO:
            return PlayResult::Failed;
        default:
            return PlayResult::Unavailable;
        }
    }

    void stop() override {
        if (ca_context* c = context())
            ca_context_cancel(c, CHANNEL);
    }

private:
    // Connecting to a sound server can take a while, so it happens off the GUI thread; until
    // it is done (or when it failed) the answer is silence. A failed attempt is retried at
    // the next call, in case a server or device has appeared since.
    ca_context* context() {
        if (opening_.valid()) {
            if (opening_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                return nullptr;
            context_ = opening_.get();
            if (!context_)
                return nullptr;
        }
        if (!context_)
            start_opening();
        return context_;
    }

    void start_opening() { opening_ = std::async(std::launch::async, open_context); }

    std::future<ca_context*> opening_;
    ca_context* context_ = nullptr;
};

} // namespace

std::shared_ptr<SoundBackend> system_sound_backend() {
    return std::make_shared<CanberraBackend>();
}

} // namespace wobblet::sound
