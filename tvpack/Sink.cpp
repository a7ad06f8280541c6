// Where tvpack's commands write their text: a standard stream of the
// process, or a string that a test reads.
#include "tvpack/Sink.h"

namespace tvpack {

Sink& Sink::operator<<(const std::string& text)
{
    if (stream_ == nullptr)
        text_ += text;
    else
        fwrite(text.data(), 1, text.size(), stream_);
    return *this;
}

}  // namespace tvpack
