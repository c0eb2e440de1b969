// Writes the commands' output: standard output through a buffer of its own that keeps the
// first write error, and whole files for -o. Reports every failure; never loses one.
#include "run/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>
#include <streambuf>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace evtcus {

namespace {

constexpr int kStandardOutput = 1;
constexpr std::size_t kBufferSize = 1 << 16;

#if defined(_WIN32)
long long writeSome(const char *bytes, std::size_t size) {
    constexpr std::size_t kMostAtOnce = 1u << 30;
    return _write(kStandardOutput, bytes, static_cast<unsigned>(size < kMostAtOnce ? size : kMostAtOnce));
}
bool isTerminal() { return _isatty(kStandardOutput) != 0; }
#else
long long writeSome(const char *bytes, std::size_t size) { return ::write(kStandardOutput, bytes, size); }
bool isTerminal() { return isatty(kStandardOutput) != 0; }
#endif

// Standard output as a stream buffer: after the first failed write it takes nothing more
// (the stream turns bad), and the error's number stays for the report.
class StandardOutputBuffer : public std::streambuf {
  public:
    StandardOutputBuffer() { setp(buffer_, buffer_ + sizeof buffer_); }
    int error() const { return error_; }

  protected:
    int_type overflow(int_type c) override {
        if (!drain())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

  private:
    bool drain() {
        const char *next = pbase();
        while (error_ == 0 && next < pptr()) {
            const long long written = writeSome(next, static_cast<std::size_t>(pptr() - next));
            if (written > 0)
                next += written;
            else if (written < 0 && errno != EINTR)
                error_ = errno;
            else if (written == 0)
                error_ = EIO;
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return error_ == 0;
    }

    char buffer_[kBufferSize];
    int error_ = 0;
};

// Never destroyed: std::cout is flushed once more after every static object is gone.
StandardOutputBuffer &standardOutput() {
    alignas(StandardOutputBuffer) static unsigned char storage[sizeof(StandardOutputBuffer)];
    static StandardOutputBuffer *const buffer = new (storage) StandardOutputBuffer;
    return *buffer;
}

std::string reason(int error) { return std::strerror(error); }

} // namespace

void takeStandardOutput() {
    std::cout.rdbuf(&standardOutput());
    if (isTerminal())
        std::cout.setf(std::ios::unitbuf);
}

bool standardOutputWritten() {
    std::cout.flush();
    const int error = standardOutput().error();
    if (error == 0)
        return true;
    if (error != EPIPE)
        std::cerr << "evtcus: cannot write standard output: " << reason(error) << '\n';
    return false;
}

std::optional<std::string> writeFile(const std::string &path, std::string_view bytes) {
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (!out)
        return reason(errno);
    int error = 0;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fflush(out) != 0)
        error = errno ? errno : EIO;
    if (std::fclose(out) != 0 && error == 0)
        error = errno ? errno : EIO;
    if (error != 0)
        return reason(error);
    return std::nullopt;
}

std::optional<std::string> overwritesInput(const std::string &target, const std::vector<Input> &inputs) {
    for (const Input &input : inputs) {
        std::error_code ec;
        if (!input.path.empty() && std::filesystem::equivalent(target, input.path, ec) && !ec)
            return "'" + target + "' is " + input.what;
    }
    return std::nullopt;
}

} // namespace evtcus
