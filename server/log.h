#pragma once
// The server's log: one line per event on a sink (stderr by default), info lines only when verbose.
// A line that repeats the one before it is not written again but counted; the count goes out as one
// line ("<line> (repeated N times)") before the next different line, or on flush().
#include <cstddef>
#include <functional>
#include <string>

namespace server {

class Log {
public:
    using Sink = std::function<void(const std::string& line)>;

    // The default sink writes "krandors-server: <line>" to stderr.
    explicit Log(bool verbose = true, Sink sink = {});
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void info(const std::string& line);
    void warn(const std::string& line);
    // Writes the count of repeats held back, if any.
    void flush();

    bool verbose() const { return verbose_; }
    void setVerbose(bool verbose) { verbose_ = verbose; }

private:
    void write(const std::string& line);

    bool verbose_;
    Sink sink_;
    std::string last_;
    std::size_t repeats_ = 0;
};

}  // namespace server
