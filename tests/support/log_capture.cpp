// log_capture.cpp -- the log capture of the tests.
#include "tests/support/log_capture.h"

#include "modules/base/base.h"

// Registers a static hook with the object's address as user data, so logged text is appended to
// that object until its destructor unregisters the hook.
LogCapture::LogCapture() { SYS_SetLogHook(&LogCapture::Hook, this); }
LogCapture::~LogCapture() { SYS_SetLogHook(nullptr, nullptr); }

void LogCapture::Hook(const char *text, void *user) {
    static_cast<LogCapture *>(user)->text_ += text;
}

// "a\nb" and "a\nb\n" both give two lines; an empty line in between is kept.
std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text_.size()) {
        size_t nl = text_.find('\n', start);
        if (nl == std::string::npos) {
            out.push_back(text_.substr(start));
            break;
        }
        out.push_back(text_.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}
