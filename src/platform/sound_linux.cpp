// libcanberra: asynchronous playback through PulseAudio, or ALSA where there is none.
#include "platform/sound.h"

#include <chrono>
#include <future>
#include <optional>

#include <dlfcn.h>

// Declarations only: the library is opened when the first sound is prepared, off the GUI
// thread. Linked, it and the codecs it pulls in cost several milliseconds before main, that
// is before the pet's window can show.
#include <canberra.h>

namespace wobblet::sound {

namespace {

// Every sound uses the same id, so cancelling it silences the one channel.
constexpr std::uint32_t CHANNEL = 1;

// The calls this backend makes, from the library opened at run time.
struct Canberra {
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_change_props) change_props = nullptr;
    decltype(&ca_context_open) open = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;
    decltype(&ca_context_cancel) cancel = nullptr;
    decltype(&ca_context_play) play = nullptr;
};

template <typename Function> bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// ALSA writes every failure to open a device on the terminal, eight lines and more on a
// machine without a sound card. No device is silence here, so its messages are dropped.
void silent_alsa_error(const char*, int, const char*, int, const char*, ...) {}

void quiet_alsa() {
    // The same library libcanberra's driver loads; kept open so the handler stays set.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa)
        return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(silent_alsa_error);
}

// Null when the library cannot be opened: then there is no sound. Opened once and never
// closed, since contexts live until the program ends.
const Canberra* canberra() {
    static const std::optional<Canberra> calls = []() -> std::optional<Canberra> {
        quiet_alsa();
        void* library = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return std::nullopt;
        Canberra c;
        if (resolve(library, "ca_context_create", c.create) &&
            resolve(library, "ca_context_change_props", c.change_props) &&
            resolve(library, "ca_context_open", c.open) &&
            resolve(library, "ca_context_destroy", c.destroy) &&
            resolve(library, "ca_context_cancel", c.cancel) && resolve(library, "ca_context_play", c.play))
            return c;
        dlclose(library);
        return std::nullopt;
    }();
    return calls ? &*calls : nullptr;
}

ca_context* open_context() {
    const Canberra* ca = canberra();
    ca_context* context = nullptr;
    if (!ca || ca->create(&context) != CA_SUCCESS)
        return nullptr;
    ca->change_props(context, CA_PROP_APPLICATION_NAME, "Wobblet", CA_PROP_APPLICATION_ID, "wobblet",
                     nullptr);
    if (ca->open(context) != CA_SUCCESS) {
        ca->destroy(context);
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
            canberra()->destroy(context_);
    }

    PlayResult play_file(const std::filesystem::path& path) override {
        ca_context* c = context();
        if (!c)
            return PlayResult::Unavailable;
        const Canberra* ca = canberra();
        ca->cancel(c, CHANNEL);
        int result = ca->play(c, CHANNEL, CA_PROP_MEDIA_FILENAME, path.c_str(), CA_PROP_MEDIA_ROLE, "event",
                              CA_PROP_CANBERRA_CACHE_CONTROL, "never", nullptr);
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
            canberra()->cancel(c, CHANNEL);
    }

    void wait_opened() {
        if (opening_.valid())
            opening_.wait();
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

bool system_player_loads() {
    return canberra() != nullptr;
}

std::shared_ptr<SoundBackend> system_sound_backend() {
    return std::make_shared<CanberraBackend>();
}

void wait_until_opened(SoundBackend& backend) {
    if (auto* canberra_backend = dynamic_cast<CanberraBackend*>(&backend))
        canberra_backend->wait_opened();
}

} // namespace wobblet::sound
