// Where tvpack's commands write their text: a standard stream of the
// process, or a string that a test reads. Not an iostream, which would
// make tvpack.exe ten times the size.
#ifndef TVUN_TVPACK_SINK_H
#define TVUN_TVPACK_SINK_H

#include <cstdio>
#include <string>

namespace tvpack {

class Sink {
public:
    // Collects the text in Text().
    Sink() : stream_(nullptr) {}
    // Writes the text through to stream (stdout or stderr).
    explicit Sink(FILE* stream) : stream_(stream) {}

    Sink& operator<<(const std::string& text);
    Sink& operator<<(const char* text) { return *this << std::string(text); }
    const std::string& Text() const { return text_; }

private:
    FILE* stream_;
    std::string text_;
};

}  // namespace tvpack

#endif
