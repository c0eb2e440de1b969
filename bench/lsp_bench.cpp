// How long after a change an editor gets its diagnostics from `evtcus lsp`: a running server
// is sent a whole new text of an 800-event document and timed until it publishes.
// Usage: qvparse_lsp_bench [Google Benchmark flags]. Starts one server; writes only to it.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "workload.h"

namespace {

using nlohmann::json;

constexpr int kEvents = 800;
constexpr const char kUri[] = "file:///bench/events.xml";

// A server on two pipes: what is written goes to its standard input.
class Server {
  public:
    Server() {
        int toServer[2], fromServer[2];
        if (pipe(toServer) != 0 || pipe(fromServer) != 0)
            throw std::runtime_error("no pipes");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toServer[0], STDIN_FILENO);
            dup2(fromServer[1], STDOUT_FILENO);
            close(toServer[1]);
            close(fromServer[0]);
            const std::string schema = QVBENCH_SOURCE_DIR "/schema/event_TALVO.rng";
            execl(QVBENCH_EVTCUS, QVBENCH_EVTCUS, "lsp", "--schema", schema.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(toServer[0]);
        close(fromServer[1]);
        in_ = fdopen(toServer[1], "wb");
        out_ = fdopen(fromServer[0], "rb");
    }
    ~Server() {
        send({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "shutdown"}});
        send({{"jsonrpc", "2.0"}, {"method", "exit"}});
        std::fclose(in_);
        std::fclose(out_);
        waitpid(pid_, nullptr, 0);
    }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    void send(const json &message) {
        const std::string body = message.dump();
        std::fprintf(in_, "Content-Length: %zu\r\n\r\n", body.size());
        std::fwrite(body.data(), 1, body.size(), in_);
        std::fflush(in_);
    }

    json receive() {
        std::size_t length = 0;
        char line[256];
        while (std::fgets(line, sizeof line, out_) && line[0] != '\r')
            std::sscanf(line, "Content-Length: %zu", &length);
        std::string body(length, '\0');
        if (std::fread(body.data(), 1, length, out_) != length)
            throw std::runtime_error("the server stopped");
        return json::parse(body);
    }

    // The diagnostics published next, skipping any other message.
    json diagnostics() {
        for (json m = receive();; m = receive())
            if (m.value("method", "") == "textDocument/publishDiagnostics")
                return m["params"]["diagnostics"];
    }

  private:
    pid_t pid_ = -1;
    std::FILE *in_ = nullptr;
    std::FILE *out_ = nullptr;
};

void benchChange(benchmark::State &state, const std::string &text, std::size_t problems) {
    Server server;
    server.send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", json::object()}}}});
    server.receive();
    server.send({{"jsonrpc", "2.0"},
                 {"method", "textDocument/didOpen"},
                 {"params", {{"textDocument", {{"uri", kUri}, {"languageId", "xml"}, {"version", 0}, {"text", text}}}}}});
    server.diagnostics();
    long version = 0;
    for (auto _ : state) {
        server.send({{"jsonrpc", "2.0"},
                     {"method", "textDocument/didChange"},
                     {"params",
                      {{"textDocument", {{"uri", kUri}, {"version", ++version}}}, {"contentChanges", {{{"text", text}}}}}}});
        if (server.diagnostics().size() != problems) {
            state.SkipWithError("the diagnostics are not the expected ones");
            break;
        }
    }
}

// The same document with its last event's name holding a typographic dash: refused, so
// that the whole document is explained.
std::string refusedDocument() {
    std::string text = qvbench::makeDocument(kEvents);
    const std::size_t name = text.rfind("</name>");
    return text.insert(name, "\xE2\x80\x93");
}

} // namespace

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    const std::string accepted = qvbench::makeDocument(kEvents);
    const std::string refused = refusedDocument();
    benchmark::RegisterBenchmark("lsp_change_to_diagnostics/accepted/800", benchChange, accepted, std::size_t{0})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("lsp_change_to_diagnostics/refused/800", benchChange, refused, std::size_t{1})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
