#include "Platform/Log/Logger.hpp"

// Entry point that Quoril looks up after loading the bridge.
extern "C" __attribute__((visibility("default"))) int ostrelStart() {
    quoril::Logger("app.velmora.ostrel", "bridge").info("bridge started");
    return 0;
}
