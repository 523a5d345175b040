/*
 * Swaps SDL's log output function for one that appends each message's text to messages, and
 * restores the previous function and its data when destroyed. count tells how many captured
 * messages contain a given text. Copying is deleted because the installed callback holds this
 * object's address.
 */
#pragma once
// Collects SDL log messages while it lives (and keeps them off the console).
#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

class SdlLogCapture {
public:
    SdlLogCapture() {
        SDL_LogGetOutputFunction(&previous, &previousData);
        SDL_LogSetOutputFunction(&SdlLogCapture::collect, this);
    }
    ~SdlLogCapture() { SDL_LogSetOutputFunction(previous, previousData); }
    SdlLogCapture(const SdlLogCapture&) = delete;
    SdlLogCapture& operator=(const SdlLogCapture&) = delete;

    size_t count(const std::string& text) const {
        return static_cast<size_t>(std::count_if(messages.begin(), messages.end(), [&](const std::string& m) {
            return m.find(text) != std::string::npos;
        }));
    }
    std::vector<std::string> messages;

private:
    static void collect(void* self, int, SDL_LogPriority, const char* message) {
        static_cast<SdlLogCapture*>(self)->messages.emplace_back(message);
    }
    SDL_LogOutputFunction previous = nullptr;
    void* previousData = nullptr;
};
